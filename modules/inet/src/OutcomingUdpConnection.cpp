/*
 * Opens a datagram socket connected to the given address and owns it for the life of the
 * connection. The socket is made in the initialiser list, so a refused peer or a failed open
 * throws and leaves no connection object. Connecting a UDP socket sends nothing: success does not
 * show that anyone listens.
 */
#include "OutcomingUdpConnection.h"

#include <Korvane/Mods/Common/SystemErrorText.h>

#include <Korvane/EndpointAddress.h>
#include <Korvane/Exceptions.h>

#include <cerrno>

namespace Korvane {
namespace Mods {
namespace Inet {

namespace {

[[noreturn]] void ThrowOpenFailure(int code)
{
    throw ConnectionOpeningException(Common::FormatSystemError(L"Failed to open UDP endpoint: %1% (%2%)", code).c_str());
}

OwnedStream<ACE_SOCK_CODgram> ConnectDatagramSocket(const ACE_INET_Addr& peer)
{
    // Linux would send to an unspecified peer (0.0.0.0) on the local machine, which no destination means.
    if (peer.is_any())
        ThrowOpenFailure(EADDRNOTAVAIL);
    OwnedStream<ACE_SOCK_CODgram> socket(new ACE_SOCK_CODgram());
    // The system picks the local port. On failure the owned socket is closed while the exception
    // unwinds, after errno has been read.
    if (socket->open(peer, ACE_Addr::sap_any, PF_INET, 0, 0) == -1)
        ThrowOpenFailure(errno);
    return socket;
}

} // namespace

OutcomingUdpConnection::OutcomingUdpConnection(const RuleEndpoint& ruleEndpoint,
                                               SharedPtr<const EndpointAddress> ruleEndpointAddress,
                                               const UdpEndpointAddress& address)
    : InetConnection<UdpEndpointAddress>(ruleEndpoint, ruleEndpointAddress),
      m_socket(ConnectDatagramSocket(address.GetAceInetAddr()))
{
}

UniquePtr<EndpointAddress> OutcomingUdpConnection::GetRemoteAddress()
{
    // The peer is queried only to prove that the socket has one; the result is a clone of the rule
    // endpoint address.
    ACE_INET_Addr peer;
    if (m_socket->get_remote_addr(peer) == -1)
        throw SystemException(
            Common::FormatSystemError(L"Failed to get remote inet (UDP) address: %1% (%2%)", errno).c_str());
    return GetRuleEndpointAddress()->Clone();
}

} // namespace Inet
} // namespace Mods
} // namespace Korvane
