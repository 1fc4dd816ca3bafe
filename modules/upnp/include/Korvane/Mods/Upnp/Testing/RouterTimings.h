#pragma once

// The module's waits, which tests shorten and whose clock they set.

#include <Korvane/Mods/Upnp/Export.h>

#include <chrono>
#include <functional>

namespace Korvane {
namespace Mods {
namespace Upnp {

struct RouterTimings
{
    typedef std::chrono::steady_clock::time_point TimePoint;

    // The longest wait for one call into the UPnP library.
    std::chrono::milliseconds callDeadline{20000};
    // How long the router's mapping table, once listed, is trusted.
    std::chrono::milliseconds cacheFreshness{300000};
    // How often a port-mapping service checks its mapping.
    std::chrono::milliseconds checkInterval{300000};
    std::function<TimePoint()> now = [] { return std::chrono::steady_clock::now(); };
};

// The design's values, divided by the test time scale of the process.
KORMODUPNP_API RouterTimings& GetRouterTimings();

} // namespace Upnp
} // namespace Mods
} // namespace Korvane
