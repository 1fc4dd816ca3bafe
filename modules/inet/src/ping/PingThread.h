#pragma once

#include <Korvane/Mods/Inet/Testing/DestinationPinging.h>

namespace Korvane {
namespace Mods {
namespace Inet {

class DestinationPingFilter;

// The one thread that pings for every filter of the process: started with the first registered filter,
// stopped with the last. Unregistering waits until a pass in progress is done with the filter.
void RegisterPingFilter(DestinationPingFilter& filter);
void UnregisterPingFilter(DestinationPingFilter& filter);

// The pinger a filter uses outside a pass, for a destination it has just met.
std::unique_ptr<Pinger> OpenPinger();

} // namespace Inet
} // namespace Mods
} // namespace Korvane
