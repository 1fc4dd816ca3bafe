/*
 * Builds one shared, mutable set of timings on first call, its pass deadline divided by the test
 * time scale.
 */
#include "engine/EngineTimings.h"

#include <Korvane/TestTimeScale.h>

namespace Korvane {

EngineTimings& GetEngineTimings()
{
    static EngineTimings timings = [] {
        EngineTimings scaled;
        scaled.passDeadline /= Helpers::GetTestTimeScale();
        return scaled;
    }();
    return timings;
}

} // namespace Korvane
