#pragma once

#include "SslTcpConnection.h"

namespace Korvane {
namespace Mods {
namespace Inet {

// An outgoing secured connection; ServerRole says whether this side is the SSL server. Connected by the
// constructor; no SSL byte moves before the set-up.
template <int ServerRole>
class OutcomingSslTcpConnection : public SslTcpConnection
{
public:
    OutcomingSslTcpConnection(const ACE_INET_Addr& target, const RuleEndpoint& ruleEndpoint,
                              SharedPtr<const EndpointAddress> ruleEndpointAddress);

    // The peer, carrying the certificate it presented.
    UniquePtr<EndpointAddress> GetRemoteAddress() override;
};

extern template class OutcomingSslTcpConnection<0>;
extern template class OutcomingSslTcpConnection<1>;

} // namespace Inet
} // namespace Mods
} // namespace Korvane
