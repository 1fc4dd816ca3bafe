#pragma once

// Test hook only: replaces the system's network adapter list that adapter resolution reads.

#include <Korvane/Mods/Inet/NetworkAdapters.h>

#include <functional>

namespace Korvane {
namespace Mods {
namespace Inet {

typedef std::function<std::vector<NetworkAdapter>()> NetworkAdapterLister;

namespace Testing {

// An empty lister restores the system's list.
KORMODINET_API void SetNetworkAdapterLister(const NetworkAdapterLister& lister);

} // namespace Testing
} // namespace Inet
} // namespace Mods
} // namespace Korvane
