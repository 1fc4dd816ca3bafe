#pragma once

#include <ctime>
#include <string>

namespace Korvane {

// The current time as log lines and packet dumps print it: local time in Boost's default form,
// 2011-Feb-03 14:22:05.123456, the fraction left out when it is zero.
struct LocalTimeStamp
{
    std::time_t utcSeconds;
    std::tm local;
    std::string text;
};

LocalTimeStamp ReadLocalTimeStamp();

} // namespace Korvane
