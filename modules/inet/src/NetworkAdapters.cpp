/*
 * Lists network adapters with their IPv4 addresses, from the system or from a lister set in its
 * place. The replacement is a process-wide value behind a mutex, and each listing works on its own
 * copy of it. Nothing is cached, so every call asks again.
 */
#include <Korvane/Mods/Inet/NetworkAdapters.h>
#include <Korvane/Mods/Inet/Testing/NetworkAdapterLister.h>

#include <Korvane/Mods/Common/SystemErrorText.h>

#include <Korvane/Exceptions.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace Korvane {
namespace Mods {
namespace Inet {

namespace {

std::vector<NetworkAdapter> ListSystemNetworkAdapters()
{
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) {
        const int code = errno;
        throw SystemException(
            Common::FormatSystemError(L"Could get network adapters list: \"%1%\" (error code: %2%)", code).c_str());
    }
    // Frees the system's list on every way out, including an exception while the vector grows.
    std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(interfaces, &freeifaddrs);

    std::vector<NetworkAdapter> adapters;
    for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_name == nullptr || (entry->ifa_flags & IFF_LOOPBACK) != 0)
            continue;
        // The system gives an entry per address, so a name can come up repeatedly: packet, IPv4
        // and IPv6 entries for "eth0" make one adapter with one address.
        auto adapter = std::find_if(adapters.begin(), adapters.end(),
                                    [entry](const NetworkAdapter& known) { return known.name == entry->ifa_name; });
        // Added before the checks below, so an adapter that is down or has no IPv4 address is
        // still listed, with no addresses.
        if (adapter == adapters.end())
            adapter = adapters.insert(adapters.end(), NetworkAdapter{entry->ifa_name, {}});
        if ((entry->ifa_flags & IFF_UP) == 0 || entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr)
            adapter->addresses.emplace_back(text);
    }
    return adapters;
}

std::mutex g_listerMutex;
NetworkAdapterLister g_lister;

} // namespace

std::vector<NetworkAdapter> ListNetworkAdapters()
{
    NetworkAdapterLister lister;
    {
        std::lock_guard<std::mutex> lock(g_listerMutex);
        lister = g_lister;
    }
    // Called after the lock is released, so a lister may itself call SetNetworkAdapterLister
    // without a deadlock.
    return lister ? lister() : ListSystemNetworkAdapters();
}

namespace Testing {

void SetNetworkAdapterLister(const NetworkAdapterLister& lister)
{
    std::lock_guard<std::mutex> lock(g_listerMutex);
    // An empty lister brings the system's list back.
    g_lister = lister;
}

} // namespace Testing
} // namespace Inet
} // namespace Mods
} // namespace Korvane
