#pragma once

#include <Korvane/Export.h>

#include <chrono>

namespace Korvane {

// Every wait of the engine in one place, with the design's values; tests shorten them.
struct EngineTimings
{
    // The length of one second of a connection's idle time-out.
    std::chrono::milliseconds idleTimeoutUnit{1000};
    // Deadline of one services pass and of one rules-checking pass.
    std::chrono::milliseconds passDeadline{60000};
    // An idle opening thread ends after this long without a job.
    std::chrono::milliseconds openingThreadIdleTime{1200000};
    // A hand-over that waited longer than this adds an opening thread.
    std::chrono::milliseconds openingPoolGrowthWait{2000};
    // Pause of a tunnel waiting for its connections to report their closure.
    std::chrono::milliseconds connectionsClosingPause{500};
};

KORVANE_API EngineTimings& GetEngineTimings();

} // namespace Korvane
