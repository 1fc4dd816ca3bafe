/*
 * Opens the acceptors of the TCP and UDP inputs. Both look up the LAN address, describe a local
 * endpoint on it and hand that to an acceptor together with the external port. TCP takes the
 * secured acceptor when a certificate is set, while UDP refuses one. The protocol words come from
 * the Inet addresses.
 */
#include <Korvane/Mods/Upnp/UpnpEndpointAddress.h>

#include "MappedAcceptors.h"

#include <Korvane/Exceptions.h>
#include <Korvane/Mods/Inet/TcpEndpointAddress.h>
#include <Korvane/Mods/Inet/UdpEndpointAddress.h>

namespace Korvane {
namespace Mods {
namespace Upnp {

UniquePtr<Acceptor> UpnpTcpEndpointAddress::OpenForIncomingConnections(const RuleEndpoint& endpoint,
                                                                      SharedPtr<const EndpointAddress> self) const
{
    if (GetCertificate().IsEmpty()) {
        // Port 0 asks for no particular local port; the port to open on the router is passed to
        // the acceptor separately.
        const Inet::TcpEndpointAddress local(DiscoverLanAddress().c_str(), 0, nullptr);
        return UniquePtr<Acceptor>(new TcpConnectionAcceptor(Client::PROTO_TCP, GetExternalPort(), local, endpoint, self));
    }
    // The certificate is read before the router opens a port for it.
    const SharedPtr<const Inet::TcpEndpointAddress> settings = GetSslSettings();
    // The result is not used: the call is made so that a failure leaves here, before the LAN
    // address is looked up.
    settings->GetSslServerContext();
    const Inet::TcpEndpointAddress local(DiscoverLanAddress().c_str(), 0, nullptr);
    return UniquePtr<Acceptor>(
        new SecuredTcpConnectionAcceptor(Client::PROTO_TCP, GetExternalPort(), local, endpoint, self, settings));
}

BasicString<wchar_t> UpnpTcpEndpointAddress::CreateResourceIdentifier(
    uint16_t externalPort, const BasicString<wchar_t>& certificate,
    const Collection<BasicString<wchar_t>>& remoteCertificates)
{
    return MakeIdentifier(GetSubProtoImpl(), externalPort, certificate, remoteCertificates);
}

const wchar_t* UpnpTcpEndpointAddress::GetSubProtoImpl()
{
    return Inet::TcpEndpointAddress::GetProto();
}

const wchar_t* UpnpTcpEndpointAddress::GetSubProto() const
{
    // The base class calls this for the identifier and the readable text, so both carry the same
    // word as CreateResourceIdentifier.
    return GetSubProtoImpl();
}

UniquePtr<Acceptor> UpnpUdpEndpointAddress::OpenForIncomingConnections(const RuleEndpoint& endpoint,
                                                                      SharedPtr<const EndpointAddress> self) const
{
    // Refused before the LAN address is looked up, so no acceptor exists at this point.
    if (!GetCertificate().IsEmpty())
        throw ConnectionOpeningException(L"Could not open UPnP UDP endpoint: SSL/TLS is not supported for UDP");
    const Inet::UdpEndpointAddress local(DiscoverLanAddress().c_str(), 0);
    return UniquePtr<Acceptor>(new UdpConnectionAcceptor(Client::PROTO_UDP, GetExternalPort(), local, endpoint, self));
}

BasicString<wchar_t> UpnpUdpEndpointAddress::CreateResourceIdentifier(
    uint16_t externalPort, const BasicString<wchar_t>& certificate,
    const Collection<BasicString<wchar_t>>& remoteCertificates)
{
    // A certificate is written into the identifier here just as for TCP; it is opening the
    // endpoint that refuses it.
    return MakeIdentifier(GetSubProtoImpl(), externalPort, certificate, remoteCertificates);
}

const wchar_t* UpnpUdpEndpointAddress::GetSubProtoImpl()
{
    return Inet::UdpEndpointAddress::GetProto();
}

const wchar_t* UpnpUdpEndpointAddress::GetSubProto() const
{
    return GetSubProtoImpl();
}

} // namespace Upnp
} // namespace Mods
} // namespace Korvane
