/*
 * Collects bytes from a descriptor until the wanted size, the end, an error or the deadline.
 */
#include "TimedRead.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace KorvaneTest {

std::string ReadWithin(int handle, std::size_t size, double seconds)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                          std::chrono::duration<double>(seconds));
    std::string data;
    char buffer[65536];
    while (data.size() < size) {
        // Worked out anew each turn, so pieces share one deadline: after 4 of 10 seconds poll
        // waits at most 6000 ms.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd readable{handle, POLLIN, 0};
        if (left <= 0 || poll(&readable, 1, static_cast<int>(left)) <= 0)
            break;
        // Asking only for what is missing leaves later bytes for the next read.
        const ssize_t n = read(handle, buffer, std::min(sizeof(buffer), size - data.size()));
        if (n <= 0)
            break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    return data;
}

} // namespace KorvaneTest
