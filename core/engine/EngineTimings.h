#pragma once

#include <Korvane/Export.h>

#include <chrono>

namespace Korvane {

// Every wait of the engine in one place, with the design's values; tests shorten them.
struct EngineTimings
{
    // The length of one second of a connection's idle time-out.
    std::chrono::milliseconds idleTimeoutUnit{1000};
    // The length of one second of the open time-out, within which a connection's set-up must complete.
    std::chrono::milliseconds openTimeoutUnit{1000};
    // Deadline of one services pass and of one rules-checking pass.
    std::chrono::milliseconds passDeadline{60000};
    // An idle opening thread ends after this long without a job.
    std::chrono::milliseconds openingThreadIdleTime{1200000};
    // A job that waited this long for a free opening thread adds one (two whole seconds: 1.9 s adds none).
    std::chrono::milliseconds openingPoolGrowthWait{2000};
    // A connection closed with a reset first waits this long at most for its peer to acknowledge the
    // bytes written before it.
    std::chrono::milliseconds resetDeliveryWait{10000};
};

KORVANE_API EngineTimings& GetEngineTimings();

} // namespace Korvane
