/*
 * Declares the datagram kind of network address. Clonable sits between it and the shared host,
 * port and adapter class and supplies Clone, while the overrides here give the identifier, the
 * readable text and the two ways of opening. An address opens either as an input through an
 * acceptor or as an outgoing connection, and both calls receive the rule endpoint and a shared
 * pointer to an address.
 */
#pragma once

#include <Korvane/Mods/Common/Clonable.h>
#include <Korvane/Mods/Inet/InetEndpointAddress.h>

namespace Korvane {
namespace Mods {
namespace Inet {

// The "udp" address: host, port and adapter only.
class KORMODINET_API UdpEndpointAddress : public Common::Clonable<UdpEndpointAddress, InetEndpointAddress>
{
public:
    UdpEndpointAddress();
    // The identifier without "udp://"; certificate and proxy keys are ignored.
    UdpEndpointAddress(const BasicString<wchar_t>& identifier, const Singletons::ServerPolicy* server);
    // Takes no server, unlike the identifier form, so GetServer has none to return for an address
    // made this way.
    UdpEndpointAddress(const wchar_t* host, uint16_t port);
    explicit UdpEndpointAddress(const ACE_INET_Addr& address);
    // A member-wise copy would duplicate only the m_implementation pointer and leave two addresses
    // sharing one object. Clone depends on this constructor too.
    UdpEndpointAddress(const UdpEndpointAddress& other);
    UdpEndpointAddress& operator=(const UdpEndpointAddress& other);
    ~UdpEndpointAddress() override;

    const BasicString<wchar_t>& GetResourceIdentifier() const override;
    bool IsHasMultiClientsType() const override;
    UniquePtr<Acceptor> OpenForIncomingConnections(const RuleEndpoint& endpoint,
                                                   SharedPtr<const EndpointAddress> self) const override;
    UniquePtr<Connection> CreateRemoteConnection(const RuleEndpoint& endpoint,
                                                 SharedPtr<const EndpointAddress> self) const override;
    std::wstring GetHumanReadable(const AdapterTextResolver& adapterText) const override;

    static BasicString<wchar_t> CreateResourceIdentifier(const std::wstring& host, uint16_t port);
    static BasicString<wchar_t> CreateResourceIdentifier(const std::wstring& host, uint16_t port,
                                                         const std::wstring& adapter);
    static const wchar_t* GetProto();

protected:
    void ClearResourceIdentifierCache() override;

private:
    // Private but virtual: a derived class may override it, yet cannot call this version.
    virtual UniquePtr<Connection> CreateConnection(const RuleEndpoint& endpoint,
                                                   SharedPtr<const EndpointAddress> self) const;

    class Implementation;
    Implementation* m_implementation;
};

} // namespace Inet
} // namespace Mods
} // namespace Korvane
