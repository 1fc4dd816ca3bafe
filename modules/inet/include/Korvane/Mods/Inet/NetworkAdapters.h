#pragma once

#include <Korvane/Mods/Inet/Export.h>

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

// Non-loopback interfaces grouped by name in first-seen order. An interface that is down reports no
// address, as a disconnected adapter does. Throws SystemException when the list cannot be read.
// Exported: the service lists the same adapters that endpoint addresses resolve.
KORMODINET_API std::vector<NetworkAdapter> ListNetworkAdapters();

} // namespace Inet
} // namespace Mods
} // namespace Korvane
