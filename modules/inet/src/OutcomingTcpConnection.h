#pragma once

#include "TcpConnection.h"

#include <ace/SOCK_Stream.h>

namespace Korvane {
namespace Mods {
namespace Inet {

// A plain outgoing connection; connected by the constructor, so none exists for a failed connect.
class OutcomingTcpConnection : public TcpConnection<ACE_SOCK_Stream>
{
public:
    OutcomingTcpConnection(const ACE_INET_Addr& target, const RuleEndpoint& ruleEndpoint,
                           SharedPtr<const EndpointAddress> ruleEndpointAddress);

    UniquePtr<EndpointAddress> GetRemoteAddress() override;
};

} // namespace Inet
} // namespace Mods
} // namespace Korvane
