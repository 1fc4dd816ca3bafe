#pragma once

#include "ServiceProtocol.h"

#include <string>
#include <utility>

namespace KorvaneTest {

// A client context of the generated stubs, set up as the Control Center sets its own, plus time-outs so
// that a test never waits for ever. Calls go to one endpoint over one kept-alive connection.
class ProtocolClient
{
public:
    explicit ProtocolClient(std::string endpoint, int timeoutSeconds = 20);
    ~ProtocolClient();
    ProtocolClient(const ProtocolClient&) = delete;
    ProtocolClient& operator=(const ProtocolClient&) = delete;

    // call(stub, fields..., answers...): the stub's status; the operation's own SOAPAction.
    template <typename Stub, typename... Arguments>
    int operator()(Stub stub, Arguments&&... arguments)
    {
        return stub(m_context, m_endpoint.c_str(), nullptr, std::forward<Arguments>(arguments)...);
    }

    soap& Context() { return *m_context; }
    // The last failure as the fault description gives it.
    std::string Fault() { return KorvaneProtocol::DescribeFault(*m_context); }

private:
    std::string m_endpoint;
    soap* m_context;
};

} // namespace KorvaneTest
