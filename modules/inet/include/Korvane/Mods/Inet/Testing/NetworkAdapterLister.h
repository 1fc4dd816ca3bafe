#pragma once

// Test hook only: replaces the system's network adapter list that adapter resolution reads.

#include <Korvane/Mods/Inet/Export.h>

#include <functional>
#include <string>
#include <vector>

namespace Korvane {
namespace Mods {
namespace Inet {

// One network interface: its system name and its IPv4 addresses as dotted text, in the system's order.
struct NetworkAdapter
{
    std::string name;
    std::vector<std::string> addresses;
};

typedef std::function<std::vector<NetworkAdapter>()> NetworkAdapterLister;

namespace Testing {

// An empty lister restores the system's list.
KORMODINET_API void SetNetworkAdapterLister(const NetworkAdapterLister& lister);

} // namespace Testing
} // namespace Inet
} // namespace Mods
} // namespace Korvane
