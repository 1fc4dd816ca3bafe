/*
 * Gives the calling thread's kernel thread ID, widened to 64 bits.
 */
#include <Korvane/Platform/Threads.h>

#include <unistd.h>

namespace Korvane {
namespace Platform {

uint64_t GetCurrentThreadId()
{
    return static_cast<uint64_t>(gettid());
}

} // namespace Platform
} // namespace Korvane
