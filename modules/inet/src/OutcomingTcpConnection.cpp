/*
 * Connects a TCP socket to the target within the rule endpoint's open timeout and hands it to the
 * TcpConnection base. The peer address is asked from the socket at every call, not remembered from
 * the target, so that query can fail with a system error.
 */
#include "OutcomingTcpConnection.h"

#include "TcpConnect.h"

#include <Korvane/Endpoint.h>

namespace Korvane {
namespace Mods {
namespace Inet {

OutcomingTcpConnection::OutcomingTcpConnection(const ACE_INET_Addr& target, const RuleEndpoint& ruleEndpoint,
                                               SharedPtr<const EndpointAddress> ruleEndpointAddress)
    : TcpConnection<ACE_SOCK_Stream>(ruleEndpoint, ruleEndpointAddress,
                                     ConnectTcpSocket(target, ruleEndpoint.GetOpenTimeout()))
{
}

UniquePtr<EndpointAddress> OutcomingTcpConnection::GetRemoteAddress()
{
    ACE_INET_Addr peer;
    if (GetStream().get_remote_addr(peer) == -1)
        throw SystemException(
            Common::FormatSystemError(L"Failed to get remote inet (TCP) address: \"%1% (%2%)\".", errno).c_str());
    return UniquePtr<EndpointAddress>(new TcpEndpointAddress(peer));
}

} // namespace Inet
} // namespace Mods
} // namespace Korvane
