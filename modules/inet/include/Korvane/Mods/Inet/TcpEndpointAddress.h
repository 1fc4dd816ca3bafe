#pragma once

#include <Korvane/Collection.h>
#include <Korvane/Mods/Common/Clonable.h>
#include <Korvane/Mods/Inet/InetEndpointAddress.h>
#include <Korvane/Mods/Inet/Proxy.h>

#include <string>

class ACE_SSL_Context;

namespace Korvane {
namespace Helpers {
namespace Crypto {
class X509Shared;
}
} // namespace Helpers

namespace Mods {
namespace Inet {

// The "tcp" address: optionally secured by a certificate of the storage, optionally reached through a
// cascade of HTTP proxies.
class KORMODINET_API TcpEndpointAddress : public Common::Clonable<TcpEndpointAddress, InetEndpointAddress>
{
public:
    TcpEndpointAddress();
    // The identifier without "tcp://".
    TcpEndpointAddress(const BasicString<wchar_t>& identifier, const Singletons::ServerPolicy* server);
    TcpEndpointAddress(const wchar_t* host, uint16_t port, const Singletons::ServerPolicy* server);
    explicit TcpEndpointAddress(const ACE_INET_Addr& address);
    // The peer of a secured connection: its peers are verified against the certificate it presented.
    TcpEndpointAddress(const ACE_INET_Addr& address, UniquePtr<Helpers::Crypto::X509Shared> remoteCertificate);
    TcpEndpointAddress(const TcpEndpointAddress& other);
    TcpEndpointAddress& operator=(const TcpEndpointAddress& other);
    ~TcpEndpointAddress() override;

    // With an adapter, the adapter form (no cascade); else with a cascade, the cascade form.
    const BasicString<wchar_t>& GetResourceIdentifier() const override;
    bool IsHasMultiClientsType() const override;
    UniquePtr<Acceptor> OpenForIncomingConnections(const RuleEndpoint& endpoint,
                                                   SharedPtr<const EndpointAddress> self) const override;
    UniquePtr<Connection> CreateRemoteConnection(const RuleEndpoint& endpoint,
                                                 SharedPtr<const EndpointAddress> self) const override;
    std::wstring GetHumanReadable(const AdapterTextResolver& adapterText) const override;

    static BasicString<wchar_t> CreateResourceIdentifier(const std::wstring& host, uint16_t port,
                                                         const BasicString<wchar_t>& certificate,
                                                         const Collection<BasicString<wchar_t>>& remoteCertificates);
    static BasicString<wchar_t> CreateResourceIdentifier(const std::wstring& host, uint16_t port,
                                                         const BasicString<wchar_t>& certificate,
                                                         const Collection<BasicString<wchar_t>>& remoteCertificates,
                                                         const ProxyList& proxies);
    static BasicString<wchar_t> CreateResourceIdentifier(const std::wstring& host, uint16_t port,
                                                         const std::wstring& adapter,
                                                         const BasicString<wchar_t>& certificate,
                                                         const Collection<BasicString<wchar_t>>& remoteCertificates);
    static const wchar_t* GetProto();
    // The reserved certificate id that selects a certificate generated at run time.
    static const BasicString<wchar_t>& GetAnonymousSslCertificateMagicName();

    const ProxyList& GetProxyList() const;
    void SetProxyList(const ProxyList& proxies);
    // Empty: no SSL.
    const BasicString<wchar_t>& GetCertificate() const;
    void SetCertificate(const BasicString<wchar_t>& certificate);
    const Collection<BasicString<wchar_t>>& GetRemoteCertificates() const;
    void SetRemoteCertificates(const Collection<BasicString<wchar_t>>& remoteCertificates);

    // Built on first use from the server's certificate storage and shared by every connection of the
    // address; throws LogicalException without a server or when the role is fixed to the other side, and
    // the errors of the storage and of OpenSSL.
    ACE_SSL_Context& GetSslServerContext() const;
    ACE_SSL_Context& GetSslClientContext() const;
    // Takes the identity of existing connections: the certificate source's own certificate and role, the
    // remote source's peer certificate as the only certificate accepted from peers.
    void CopyCertificate(const TcpEndpointAddress& certificateSource, const TcpEndpointAddress& remoteSource);
    // Keeps the own certificate and fixes the role the address has taken so far.
    void CopyRemoteCertificate(const TcpEndpointAddress& remoteSource);
    // The dotted IPv4 address of the only peer whose connections an input on this address serves; empty
    // (the default) lets every peer in. Run-time state of temporary rules: no part of the identifier.
    const std::string& GetExpectedPeer() const;
    void SetExpectedPeer(const std::string& host);

protected:
    void ClearResourceIdentifierCache() override;
    virtual UniquePtr<Connection> CreateConnection(const RuleEndpoint& endpoint,
                                                   SharedPtr<const EndpointAddress> self) const;
    // The address to connect to when a cascade is set, else null.
    virtual const ACE_INET_Addr* GetProxyAceInetAddr() const;
    // The first proxy, resolved on first use and kept until the cascade is replaced; null without one.
    virtual const ACE_INET_Addr* GetFirstProxyAceInetAddr() const;

private:
    class Implementation;
    Implementation* m_implementation;
};

} // namespace Inet
} // namespace Mods
} // namespace Korvane
