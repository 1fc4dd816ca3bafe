#pragma once

#include <Korvane/IoHandleInfo.h>
#include <Korvane/Pointers.h>
#include <Korvane/Sync.h>

#include <string>

namespace Korvane {

class Connection;
class EndpointAddress;
class RuleEndpoint;

// An open listening socket, datagram socket or pipe that produces incoming connections. The engine
// watches its handle and, on each event, first offers the data to an existing connection.
class KORVANE_API Acceptor : public Instance
{
public:
    Acceptor(const RuleEndpoint& ruleEndpoint, SharedPtr<const EndpointAddress> ruleEndpointAddress);
    virtual ~Acceptor();

    virtual UniquePtr<Connection> Accept() = 0;
    // True when the waiting data went to a connection this acceptor made earlier.
    virtual bool TryToAttach() = 0;
    // The address really opened (with the port the system chose for port 0).
    virtual UniquePtr<EndpointAddress> GetLocalAddress() = 0;
    virtual IoHandleInfo GetIoHandle() = 0;
    // False for a connection this acceptor made whose peer is not the one it waits for, which `expected`
    // then names; the engine closes such a connection unserved. Acceptors that serve one peer only (the
    // data connection announced on another connection) say so; by default every peer may connect.
    virtual bool IsFromExpectedPeer(Connection& connection, std::string& expected);

    const RuleEndpoint& GetRuleEndpoint() const;
    SharedPtr<const EndpointAddress> GetRuleEndpointAddress();

private:
    Acceptor(const Acceptor&) = delete;
    Acceptor& operator=(const Acceptor&) = delete;

    class Implementation;
    Implementation* m_implementation;
};

} // namespace Korvane
