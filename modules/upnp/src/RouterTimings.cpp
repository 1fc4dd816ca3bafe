/*
 * Makes the process's single set of router timings on first use, with the cache freshness and the
 * check interval divided by the test time scale.
 */
#include <Korvane/Mods/Upnp/Testing/RouterTimings.h>

#include <Korvane/TestTimeScale.h>

namespace Korvane {
namespace Mods {
namespace Upnp {

RouterTimings& GetRouterTimings()
{
    static RouterTimings timings = [] {
        RouterTimings scaled;
        const unsigned scale = Helpers::GetTestTimeScale();
        scaled.cacheFreshness /= scale;
        scaled.checkInterval /= scale;
        return scaled;
    }();
    return timings;
}

} // namespace Upnp
} // namespace Mods
} // namespace Korvane
