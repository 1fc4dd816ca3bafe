#pragma once

#include <Korvane/Exceptions.h>
#include <Korvane/Mods/Inet/Export.h>

namespace Korvane {
namespace Mods {
namespace Inet {

// A proxy of a cascade refused or garbled the tunnel to the next hop.
KORVANE_DECLARE_EXCEPTION(KORMODINET_API, ProxyWorkingException, ConnectionOpeningException);

} // namespace Inet
} // namespace Mods
} // namespace Korvane
