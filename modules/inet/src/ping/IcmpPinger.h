#pragma once

#include <Korvane/Mods/Inet/Testing/DestinationPinging.h>

namespace Korvane {
namespace Mods {
namespace Inet {

// ICMP echo on a raw socket when the process may open one, else on an unprivileged ICMP datagram socket;
// empty when neither is allowed.
KORMODINET_API std::unique_ptr<Pinger> OpenIcmpPinger();

} // namespace Inet
} // namespace Mods
} // namespace Korvane
