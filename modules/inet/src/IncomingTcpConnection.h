#pragma once

#include "SslTcpConnection.h"
#include "TcpConnection.h"

#include <ace/SOCK_Stream.h>

#include <memory>

namespace Korvane {
namespace Mods {
namespace Inet {

// An accepted connection; Secured says whether it runs SSL/TLS.
template <int Secured>
class IncomingTcpConnection;

template <>
class IncomingTcpConnection<0> : public TcpConnection<ACE_SOCK_Stream>
{
public:
    IncomingTcpConnection(OwnedStream<ACE_SOCK_Stream> stream, const ACE_INET_Addr& peer,
                          const RuleEndpoint& ruleEndpoint, SharedPtr<const EndpointAddress> ruleEndpointAddress);

    UniquePtr<EndpointAddress> GetRemoteAddress() override;

private:
    std::unique_ptr<TcpEndpointAddress> m_peer;
};

// An accepted connection that runs SSL/TLS on the given side in its set-up.
template <>
class IncomingTcpConnection<1> : public SslTcpConnection
{
public:
    IncomingTcpConnection(SslSide side, OwnedStream<ACE_SOCK_Stream> socket, ACE_SSL_Context& context,
                          const ACE_INET_Addr& peer, const RuleEndpoint& ruleEndpoint,
                          SharedPtr<const EndpointAddress> ruleEndpointAddress);

    UniquePtr<EndpointAddress> GetRemoteAddress() override;

private:
    std::unique_ptr<TcpEndpointAddress> m_peer;
};

} // namespace Inet
} // namespace Mods
} // namespace Korvane
