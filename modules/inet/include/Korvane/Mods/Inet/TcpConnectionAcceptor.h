#pragma once

#include <Korvane/Acceptor.h>
#include <Korvane/Mods/Inet/Export.h>

namespace Korvane {
namespace Mods {
namespace Inet {

class InetEndpointAddress;
class TcpEndpointAddress;

// A TCP listener. Secured says whether accepted connections run SSL/TLS, ServerRole whether this side is
// the SSL server; the plain listener is <0, 1>.
template <int Secured, int ServerRole>
class KORMODINET_API TcpConnectionAcceptor : public Acceptor
{
public:
    // Listens on the address's resolved socket address; throws ConnectionOpeningException.
    TcpConnectionAcceptor(const InetEndpointAddress& address, const RuleEndpoint& ruleEndpoint,
                          SharedPtr<const EndpointAddress> ruleEndpointAddress);
    // The secured variants take their SSL settings from `sslSettings`, which may then differ from the
    // rule endpoint's address that connections carry (an input of another kind secured like a TCP one).
    // The settings must outlive every connection accepted: the rule endpoint's address should own them.
    TcpConnectionAcceptor(const InetEndpointAddress& address, const RuleEndpoint& ruleEndpoint,
                          SharedPtr<const EndpointAddress> ruleEndpointAddress,
                          SharedPtr<const TcpEndpointAddress> sslSettings);
    ~TcpConnectionAcceptor() override;

    // Never waits: the engine calls it when a connection is pending, and it runs on the thread that serves
    // the accepts of every rule.
    UniquePtr<Connection> Accept() override;
    // Every incoming TCP connection is a new one.
    bool TryToAttach() override;
    UniquePtr<EndpointAddress> GetLocalAddress() override;
    IoHandleInfo GetIoHandle() override;
    // Only the address's expected peer host, when it names one; any port.
    bool IsFromExpectedPeer(Connection& connection, std::string& expected) override;

private:
    class Implementation;
    Implementation* m_implementation;
};

// Each variant accepts in its own way.
template <>
UniquePtr<Connection> TcpConnectionAcceptor<0, 1>::Accept();
template <>
UniquePtr<Connection> TcpConnectionAcceptor<1, 0>::Accept();
template <>
UniquePtr<Connection> TcpConnectionAcceptor<1, 1>::Accept();

extern template class TcpConnectionAcceptor<0, 1>;
extern template class TcpConnectionAcceptor<1, 0>;
extern template class TcpConnectionAcceptor<1, 1>;

} // namespace Inet
} // namespace Mods
} // namespace Korvane
