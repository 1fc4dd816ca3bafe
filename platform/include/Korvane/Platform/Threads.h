#pragma once

#include <cstdint>

namespace Korvane {
namespace Platform {

// The kernel's id of the calling thread (what tools such as top and gdb show).
uint64_t GetCurrentThreadId();

} // namespace Platform
} // namespace Korvane
