#pragma once

#include <Korvane/Acceptor.h>
#include <Korvane/Mods/Inet/Export.h>

namespace Korvane {
namespace Mods {
namespace Inet {

class InetEndpointAddress;

// A UDP input: one datagram socket bound to the address, with one pseudo-connection per sender, so that
// every reply goes back only to the sender whose datagrams the connection carries.
template <int Variant>
class KORMODINET_API UdpConnectionAcceptor;

template <>
class KORMODINET_API UdpConnectionAcceptor<0> : public Acceptor
{
public:
    // Binds to the address's resolved socket address; throws ConnectionOpeningException.
    UdpConnectionAcceptor(const InetEndpointAddress& address, const RuleEndpoint& ruleEndpoint,
                          SharedPtr<const EndpointAddress> ruleEndpointAddress);
    ~UdpConnectionAcceptor() override;

    // A connection for the waiting datagram, whose sender has none yet; it passes the datagram on first.
    UniquePtr<Connection> Accept() override;
    // True when the waiting datagram went to its sender's connection or was dropped (empty, or an
    // earlier datagram's port was unreachable); false when its sender needs a new connection.
    bool TryToAttach() override;
    UniquePtr<EndpointAddress> GetLocalAddress() override;
    IoHandleInfo GetIoHandle() override;

private:
    class Implementation;
    Implementation* m_implementation;
};

} // namespace Inet
} // namespace Mods
} // namespace Korvane
