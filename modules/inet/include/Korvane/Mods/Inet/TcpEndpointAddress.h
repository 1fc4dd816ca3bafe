#pragma once

#include <Korvane/Collection.h>
#include <Korvane/Mods/Inet/InetEndpointAddress.h>
#include <Korvane/Mods/Inet/Proxy.h>

namespace Korvane {
namespace Mods {
namespace Inet {

// The "tcp" address: optionally secured by a certificate of the storage, optionally reached through a
// cascade of HTTP proxies.
class KORMODINET_API TcpEndpointAddress : public InetEndpointAddress
{
public:
    TcpEndpointAddress();
    // The identifier without "tcp://".
    TcpEndpointAddress(const BasicString<wchar_t>& identifier, const Singletons::ServerPolicy* server);
    TcpEndpointAddress(const wchar_t* host, uint16_t port, const Singletons::ServerPolicy* server);
    explicit TcpEndpointAddress(const ACE_INET_Addr& address);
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
    bool IsReadyToRecreateLocalConnection() const override;
    bool IsReadyToRecreateRemoteConnection() const override;
    UniquePtr<Connection> CreateLocalConnection(const RuleEndpoint& endpoint,
                                                SharedPtr<const EndpointAddress> self) const override;
    UniquePtr<EndpointAddress> Clone() const override;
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
