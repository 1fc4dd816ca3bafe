#pragma once

#include <Korvane/EndpointAddress.h>
#include <Korvane/Mods/Inet/Export.h>

#include <cstdint>
#include <functional>
#include <string>

class ACE_INET_Addr;

namespace Korvane {
namespace Singletons {
class ServerPolicy;
}

namespace Mods {
namespace Inet {

// Turns an adapter name into the text shown in its place.
typedef std::function<std::wstring(const std::wstring& adapter)> AdapterTextResolver;

// What TCP and UDP addresses share: host, port, adapter selector, server, and the IPv4 socket address
// resolved from them on first use.
class KORMODINET_API InetEndpointAddress : public EndpointAddress
{
public:
    InetEndpointAddress();
    // The identifier without its scheme: "host:port" and parameters, of which this class reads "adapter".
    InetEndpointAddress(const BasicString<wchar_t>& identifier, const Singletons::ServerPolicy* server);
    InetEndpointAddress(const wchar_t* host, uint16_t port, const Singletons::ServerPolicy* server);
    // The address of a socket end: already resolved, host empty, port 0.
    explicit InetEndpointAddress(const ACE_INET_Addr& address);
    InetEndpointAddress(const InetEndpointAddress& other);
    InetEndpointAddress& operator=(const InetEndpointAddress& other);
    ~InetEndpointAddress() override;

    void Swap(InetEndpointAddress& other);

    // Not owned; null when the creator gave none. Only kept and handed on here.
    const Singletons::ServerPolicy* GetServer() const;
    // Empty (none), "all", "loopback" (both in any case) or the system name of a network adapter.
    const std::wstring& GetAdapter() const;
    // An empty host of a resolved address becomes the resolved dotted text.
    const std::wstring& GetHostName() const;
    // The name the system gives the resolved address, else its dotted text.
    void GetResovedHostName(std::wstring& out) const;
    std::wstring GetResovedHostName() const;
    // Dotted text of the resolved address; valid until the next call on this address.
    const char* GetHostAddress() const;
    // 0 means any port; with 0 and a resolved address, that address's port. Never resolves.
    uint16_t GetPort() const;
    void SetHost(const wchar_t* host);
    void SetPort(uint16_t port);
    // Resolves on first use and keeps the result until the cache is cleared.
    const ACE_INET_Addr& GetAceInetAddr() const;

    virtual std::wstring GetHumanReadable(const AdapterTextResolver& adapterText) const = 0;

protected:
    virtual void ClearResourceIdentifierCache();

private:
    class Implementation;
    Implementation* m_implementation;
};

} // namespace Inet
} // namespace Mods
} // namespace Korvane
