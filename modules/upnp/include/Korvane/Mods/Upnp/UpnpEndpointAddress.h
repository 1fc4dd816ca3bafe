#pragma once

#include <Korvane/Collection.h>
#include <Korvane/EndpointAddress.h>
#include <Korvane/Mods/Common/Clonable.h>
#include <Korvane/Mods/Upnp/Export.h>

#include <cstdint>
#include <string>

namespace Korvane {
namespace Singletons {
class ServerPolicy;
}

namespace Mods {
namespace Inet {
class TcpEndpointAddress;
}

namespace Upnp {

// An input on an external port of the router: opening it listens on this host's LAN address, at a
// port the system chooses, and maps the router's port there for as long as the acceptor lives.
// Identifier (after "upnp_tcp://" or "upnp_udp://"): "*:<port 1-65535>", then "certificate" and, only
// with one, every "remote_certificate" (keys in any case, values URL-encoded, other keys ignored). A
// UPnP address only accepts: it can be no destination.
class KORMODUPNP_API UpnpEndpointAddress : public EndpointAddress
{
public:
    // Throws InvalidLinkException "Format is invalid" or "Could not parse resource identifier" (a host
    // other than "*", a port 0, "*" or above 65535), or the parameter reader's texts. The server is
    // kept for the secured acceptor's certificates.
    explicit UpnpEndpointAddress(const BasicString<wchar_t>& identifier,
                                 const Singletons::ServerPolicy* server = nullptr);
    UpnpEndpointAddress(const UpnpEndpointAddress& other);
    UpnpEndpointAddress& operator=(const UpnpEndpointAddress& other);
    ~UpnpEndpointAddress() override;
    void Swap(UpnpEndpointAddress& other);

    uint16_t GetExternalPort() const;
    // Empty: not secured.
    const BasicString<wchar_t>& GetCertificate() const;
    void SetCertificate(const BasicString<wchar_t>& certificate);
    const Collection<BasicString<wchar_t>>& GetRemoteCertificates() const;
    void SetRemoteCertificates(const Collection<BasicString<wchar_t>>& remoteCertificates);
    // "> tcp://<external host>:<port>", " (secured)" added with a certificate.
    std::wstring GetHumanReadable(const std::wstring& externalHost) const;

    const BasicString<wchar_t>& GetResourceIdentifier() const override;
    bool IsHasMultiClientsType() const override;
    // Throws ConnectionOpeningException: a router port only accepts.
    UniquePtr<Connection> CreateRemoteConnection(const RuleEndpoint& endpoint,
                                                 SharedPtr<const EndpointAddress> self) const override;

protected:
    const Singletons::ServerPolicy* GetServer() const;
    // The TCP address that holds the SSL settings of a secured input, made once and shared by every
    // acceptor and, through this address, every connection of it.
    SharedPtr<const Inet::TcpEndpointAddress> GetSslSettings() const;
    static BasicString<wchar_t> MakeIdentifier(const wchar_t* subProto, uint16_t externalPort,
                                               const BasicString<wchar_t>& certificate,
                                               const Collection<BasicString<wchar_t>>& remoteCertificates);

private:
    virtual const wchar_t* GetSubProto() const = 0;

    class Implementation;
    Implementation* m_implementation;
};

// "upnp_tcp": accepted connections run TLS when the address has a certificate.
class KORMODUPNP_API UpnpTcpEndpointAddress : public Common::Clonable<UpnpTcpEndpointAddress, UpnpEndpointAddress>
{
public:
    using Clonable::Clonable;

    // Throws the client's exceptions (no router), the network module's listening failures and the
    // router's failures of the add.
    UniquePtr<Acceptor> OpenForIncomingConnections(const RuleEndpoint& endpoint,
                                                   SharedPtr<const EndpointAddress> self) const override;
    // The port is written unchanged, 0 included; empty remote ids are skipped.
    static BasicString<wchar_t> CreateResourceIdentifier(uint16_t externalPort, const BasicString<wchar_t>& certificate,
                                                         const Collection<BasicString<wchar_t>>& remoteCertificates);
    static const wchar_t* GetSubProtoImpl();

private:
    const wchar_t* GetSubProto() const override;
};

// "upnp_udp": never secured; a certificate refuses the open.
class KORMODUPNP_API UpnpUdpEndpointAddress : public Common::Clonable<UpnpUdpEndpointAddress, UpnpEndpointAddress>
{
public:
    using Clonable::Clonable;

    UniquePtr<Acceptor> OpenForIncomingConnections(const RuleEndpoint& endpoint,
                                                   SharedPtr<const EndpointAddress> self) const override;
    static BasicString<wchar_t> CreateResourceIdentifier(uint16_t externalPort, const BasicString<wchar_t>& certificate,
                                                         const Collection<BasicString<wchar_t>>& remoteCertificates);
    static const wchar_t* GetSubProtoImpl();

private:
    const wchar_t* GetSubProto() const override;
};

} // namespace Upnp
} // namespace Mods
} // namespace Korvane
