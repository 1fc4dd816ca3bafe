#pragma once

#include <Korvane/Export.h>

namespace Korvane {
namespace Helpers {

// Test knob: KORVANE_TEST_TIME_SCALE=N (a whole number from 1) divides the engine's and the modules'
// long periods, so that a test of the service program sees a five-minute check within seconds.
// 1 without the variable or with anything else; read once per process.
KORVANE_API unsigned GetTestTimeScale();

} // namespace Helpers
} // namespace Korvane
