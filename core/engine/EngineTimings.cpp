#include "engine/EngineTimings.h"

namespace Korvane {

EngineTimings& GetEngineTimings()
{
    static EngineTimings timings;
    return timings;
}

} // namespace Korvane
