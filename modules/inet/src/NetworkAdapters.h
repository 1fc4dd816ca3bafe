#pragma once

#include <Korvane/Mods/Inet/Testing/NetworkAdapterLister.h>

#include <vector>

namespace Korvane {
namespace Mods {
namespace Inet {

// Non-loopback interfaces grouped by name in first-seen order. An interface that is down reports no
// address, as a disconnected adapter does. Throws SystemException when the list cannot be read.
std::vector<NetworkAdapter> ListNetworkAdapters();

} // namespace Inet
} // namespace Mods
} // namespace Korvane
