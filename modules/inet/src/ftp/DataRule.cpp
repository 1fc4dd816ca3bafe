/*
 * Builds the tunnel rule for one FTP data connection out of the two control connections it belongs
 * to. The input listens on the local IP of the current connection, and the destination is a
 * changed clone of the opposite side's address. The helpers turn addresses into dotted text and
 * throw LogicalException for an address that is not TCP or not IPv4.
 */
#include "ftp/DataRule.h"

#include <Korvane/Connection.h>
#include <Korvane/Exceptions.h>
#include <Korvane/Mods/Inet/TcpEndpointAddress.h>

#include <ace/INET_Addr.h>

namespace Korvane {
namespace Mods {
namespace Inet {

namespace {

// Peers and local ends of TCP connections are TCP addresses; these carry the peer's certificate.
TcpEndpointAddress& AsTcpAddress(const UniquePtr<EndpointAddress>& address)
{
    TcpEndpointAddress* tcp = dynamic_cast<TcpEndpointAddress*>(address.Get());
    if (tcp == nullptr)
        throw LogicalException(L"FTP forwarder works only with combined inet endpoints");
    return *tcp;
}

// Widens char by char without decoding, which is right for ASCII text such as dotted addresses.
std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

} // namespace

std::string GetIpv4Text(const InetEndpointAddress& address)
{
    const ACE_INET_Addr& resolved = address.GetAceInetAddr();
    char text[INET_ADDRSTRLEN] = {};
    if (resolved.get_type() != AF_INET || resolved.get_host_addr(text, sizeof text) == nullptr)
        throw LogicalException(L"FTP data connections need IPv4 addresses");
    return text;
}

std::string GetPeerIpv4Text(Connection& connection)
{
    return GetIpv4Text(AsTcpAddress(connection.GetRemoteAddress()));
}

TunnelRule BuildDataRule(Connection& current, const TcpEndpointAddress& currentAddress, Connection& opposite,
                         const TcpEndpointAddress& oppositeAddress, const std::string& host, uint16_t port,
                         const std::string& expectedPeer)
{
    TunnelRule rule;
    // Kept in named variables because AsTcpAddress returns references into the objects they own.
    const UniquePtr<EndpointAddress> local = current.GetLocalAddress();
    const UniquePtr<EndpointAddress> currentPeer = current.GetRemoteAddress();
    // Port 0 leaves the choice to the system, so the real port is known only after the rule has
    // been opened.
    UniquePtr<TcpEndpointAddress> input(
        new TcpEndpointAddress(Wide(GetIpv4Text(AsTcpAddress(local))).c_str(), 0, currentAddress.GetServer()));
    input->CopyCertificate(currentAddress, AsTcpAddress(currentPeer));
    input->SetExpectedPeer(expectedPeer);
    rule.GetInputs().Append(RuleEndpoint(UniquePtr<EndpointAddress>(std::move(input)), true));

    const UniquePtr<EndpointAddress> oppositePeer = opposite.GetRemoteAddress();
    // A clone, so that setting the host, port and certificate below does not change the address of
    // the opposite rule endpoint.
    UniquePtr<EndpointAddress> destination = oppositeAddress.Clone();
    TcpEndpointAddress& tcpDestination = AsTcpAddress(destination);
    tcpDestination.CopyRemoteCertificate(AsTcpAddress(oppositePeer));
    tcpDestination.SetHost(Wide(host).c_str());
    tcpDestination.SetPort(port);
    rule.GetDestinations().Append(RuleEndpoint(std::move(destination), false));

    rule.SetAcceptedConnectionsLimit(1);
    return rule;
}

} // namespace Inet
} // namespace Mods
} // namespace Korvane
