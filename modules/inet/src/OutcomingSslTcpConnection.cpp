/*
 * Opens a TCP connection to a target and hands the socket to the SSL/TLS base class. The template
 * argument chooses the SSL role apart from the TCP one: with 1, the side that connects acts as the
 * SSL server. The same argument selects the matching context from the rule's address.
 */
#include "OutcomingSslTcpConnection.h"

#include "TcpConnect.h"
#include <Korvane/Mods/Common/SystemErrorText.h>

#include <Korvane/Crypto.h>
#include <Korvane/Endpoint.h>
#include <Korvane/Mods/Inet/TcpEndpointAddress.h>

#include <cerrno>

namespace Korvane {
namespace Mods {
namespace Inet {

namespace {

const TcpEndpointAddress& AddressOf(const SharedPtr<const EndpointAddress>& address)
{
    // The cast is unchecked, so the rule's address must really be a TcpEndpointAddress.
    return static_cast<const TcpEndpointAddress&>(*address);
}

ACE_SSL_Context& ContextFor(int serverRole, const TcpEndpointAddress& address)
{
    return serverRole != 0 ? address.GetSslServerContext() : address.GetSslClientContext();
}

} // namespace

template <int ServerRole>
OutcomingSslTcpConnection<ServerRole>::OutcomingSslTcpConnection(const ACE_INET_Addr& target,
                                                                 const RuleEndpoint& ruleEndpoint,
                                                                 SharedPtr<const EndpointAddress> ruleEndpointAddress)
    : SslTcpConnection(ServerRole != 0 ? SslSide::SERVER : SslSide::CLIENT,
                       ConnectTcpSocket(target, ruleEndpoint.GetOpenTimeout()),
                       ContextFor(ServerRole, AddressOf(ruleEndpointAddress)), ruleEndpoint, ruleEndpointAddress)
{
}

template <int ServerRole>
UniquePtr<EndpointAddress> OutcomingSslTcpConnection<ServerRole>::GetRemoteAddress()
{
    ACE_INET_Addr peer;
    if (GetIoStream().get_remote_addr(peer) == -1)
        throw SystemException(
            Common::FormatSystemError(L"Failed to get remote inet (TCP) address: \"%1% (%2%)\".", errno).c_str());
    X509* certificate = PeerCertificate();
    // Without a peer certificate, the answer is the bare socket address.
    if (certificate == nullptr)
        return UniquePtr<EndpointAddress>(new TcpEndpointAddress(peer));
    return UniquePtr<EndpointAddress>(new TcpEndpointAddress(
        peer, UniquePtr<Helpers::Crypto::X509Shared>(new Helpers::Crypto::X509Shared(certificate))));
}

// The member definitions are visible only here, so another template value would fail to link.
template class OutcomingSslTcpConnection<0>;
template class OutcomingSslTcpConnection<1>;

} // namespace Inet
} // namespace Mods
} // namespace Korvane
