/*
 * Wraps an accepted socket as a connection, either plain or with SSL/TLS. The socket moves into
 * the base class, which carries the data, while the peer address handed in at construction is kept
 * here. The remote address is therefore answered from memory, without asking the socket again.
 */
#include "IncomingTcpConnection.h"

#include <utility>

namespace Korvane {
namespace Mods {
namespace Inet {

IncomingTcpConnection<0>::IncomingTcpConnection(OwnedStream<ACE_SOCK_Stream> stream, const ACE_INET_Addr& peer,
                                                const RuleEndpoint& ruleEndpoint,
                                                SharedPtr<const EndpointAddress> ruleEndpointAddress)
    : TcpConnection<ACE_SOCK_Stream>(ruleEndpoint, ruleEndpointAddress, std::move(stream)),
      m_peer(new TcpEndpointAddress(peer))
{
}

UniquePtr<EndpointAddress> IncomingTcpConnection<0>::GetRemoteAddress()
{
    // The caller owns the clone, and m_peer stays in place for later calls.
    return m_peer->Clone();
}

IncomingTcpConnection<1>::IncomingTcpConnection(SslSide side, OwnedStream<ACE_SOCK_Stream> socket,
                                                ACE_SSL_Context& context, const ACE_INET_Addr& peer,
                                                const RuleEndpoint& ruleEndpoint,
                                                SharedPtr<const EndpointAddress> ruleEndpointAddress)
    : SslTcpConnection(side, std::move(socket), context, ruleEndpoint, ruleEndpointAddress),
      m_peer(new TcpEndpointAddress(peer))
{
}

UniquePtr<EndpointAddress> IncomingTcpConnection<1>::GetRemoteAddress()
{
    // A copy again, holding the address alone: no peer certificate is added here.
    return m_peer->Clone();
}

} // namespace Inet
} // namespace Mods
} // namespace Korvane
