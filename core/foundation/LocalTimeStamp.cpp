/*
 * Reads the clock once and derives the UTC seconds, the local calendar time and the printed text
 * from that one reading, so the three agree.
 */
#include "foundation/LocalTimeStamp.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <chrono>

namespace Korvane {

LocalTimeStamp ReadLocalTimeStamp()
{
    const auto now = std::chrono::system_clock::now();
    LocalTimeStamp stamp{};
    stamp.utcSeconds = std::chrono::system_clock::to_time_t(now);
    // The remainder is the part below one second: 5123456 microseconds give 123456. It is negative
    // for times before 1970, hence the floor at zero.
    long micros = static_cast<long>(
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000);
    if (micros < 0)
        micros = 0;
    localtime_r(&stamp.utcSeconds, &stamp.local);
    const boost::posix_time::ptime time =
        boost::posix_time::ptime_from_tm(stamp.local) + boost::posix_time::microseconds(micros);
    stamp.text = boost::posix_time::to_simple_string(time);
    return stamp;
}

} // namespace Korvane
