/*
 * Turns an adapter selector, a host and a port into one IPv4 socket address. ResolveInetAddress
 * tries the selector's special words first and treats other text as an interface name, looked up
 * in a fresh adapter list. Contradictions throw, whereas a host name that fails to resolve yields
 * the unspecified address.
 */
#include "AddressResolution.h"

#include <Korvane/Mods/Inet/NetworkAdapters.h>

#include <Korvane/Exceptions.h>
#include <Korvane/ResourceIdentifierParameters.h>
#include <Korvane/String.h>

#include <algorithm>

#include <netinet/in.h>

namespace Korvane {
namespace Mods {
namespace Inet {

namespace {

ACE_INET_Addr Ipv4(uint16_t port, ACE_UINT32 address)
{
    // ACE takes both numbers in host byte order, which is how INADDR_LOOPBACK is defined.
    return ACE_INET_Addr(port, address);
}

ACE_INET_Addr ResolvedOrUnspecified(const std::wstring& host, uint16_t port)
{
    ACE_INET_Addr address;
    return ResolveHostName(host, port, address) ? address : Ipv4(0, INADDR_ANY);
}

ACE_INET_Addr ResolveOnNamedAdapter(const std::wstring& adapter, const std::wstring& host, uint16_t port)
{
    const std::string name(ConvertString(adapter.c_str()).GetCStr());
    const std::vector<NetworkAdapter> adapters = ListNetworkAdapters();
    const auto found = std::find_if(adapters.begin(), adapters.end(),
                                    [&name](const NetworkAdapter& candidate) { return candidate.name == name; });
    if (found == adapters.end())
        throw InvalidLinkException(L"Failed to find network adapter and get IP address");
    const std::string ip = found->addresses.empty() ? std::string() : found->addresses.front();
    if (ip.empty() || ip == "0.0.0.0")
        throw InvalidLinkException(L"Network adapter is inactive");
    const std::wstring wideIp(ip.begin(), ip.end());
    // Compares text and looks nothing up, so a host name is refused even if it resolves to this
    // IP.
    if (host != L"*" && !Helpers::EqualsIgnoringAsciiCase(host, wideIp.c_str()))
        throw InvalidLinkException(L"Network adapter has another IP address");
    ACE_INET_Addr address;
    address.set(port, ip.c_str(), 1, AF_INET);
    return address;
}

} // namespace

bool ResolveHostName(const std::wstring& host, uint16_t port, ACE_INET_Addr& address)
{
    // AF_INET explicitly: left open, ACE would prefer IPv6 answers.
    ACE_INET_Addr resolved;
    if (resolved.set(port, ConvertString(host.c_str()).GetCStr(), 1, AF_INET) != 0)
        return false;
    // Assigned only on success, so a failed lookup leaves the caller's address as it was.
    address = resolved;
    return true;
}

ACE_INET_Addr ResolveInetAddress(const std::wstring& adapter, const std::wstring& host, uint16_t port)
{
    if (adapter.empty()) {
        if (host.empty())
            return Ipv4(0, INADDR_ANY);
        return host == L"*" ? Ipv4(port, INADDR_ANY) : ResolvedOrUnspecified(host, port);
    }
    // The special words match in any case and win over an interface of the same name; interface
    // names must match exactly.
    if (Helpers::EqualsIgnoringAsciiCase(adapter, L"all"))
        return host == L"*" ? Ipv4(port, INADDR_ANY) : ResolvedOrUnspecified(host, port);
    if (Helpers::EqualsIgnoringAsciiCase(adapter, L"loopback")) {
        if (host != L"*" && host != L"127.0.0.1" && !Helpers::EqualsIgnoringAsciiCase(host, L"localhost"))
            throw InvalidLinkException(L"Network adapter has another IP address");
        return Ipv4(port, INADDR_LOOPBACK);
    }
    return ResolveOnNamedAdapter(adapter, host, port);
}

} // namespace Inet
} // namespace Mods
} // namespace Korvane
