#pragma once

// Test hooks only, not part of the module interface: how destinations are pinged, and how often.

#include <Korvane/Mods/Inet/Export.h>

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace Korvane {
namespace Mods {
namespace Inet {

struct PingOutcome
{
    enum Kind
    {
        ANSWERED,
        TIMED_OUT,
        FAILED
    };
    Kind kind;
    uint32_t milliseconds; // when answered
    int error;             // errno, when failed
};

// Pings one IPv4 address and waits for the answer; one pinger serves a whole pass.
class KORMODINET_API Pinger
{
public:
    virtual ~Pinger();
    virtual PingOutcome Ping(const sockaddr_in& address) = 0;
};

// Makes the pinger of a pass; an empty pointer means the process may not ping (a warning, no reordering).
typedef std::function<std::unique_ptr<Pinger>()> PingerFactory;

namespace Testing {

KORMODINET_API void SetPingerFactory(PingerFactory factory);
// The delay before the first pass and between passes.
KORMODINET_API void SetPingPeriods(std::chrono::milliseconds first, std::chrono::milliseconds period);

} // namespace Testing
} // namespace Inet
} // namespace Mods
} // namespace Korvane
