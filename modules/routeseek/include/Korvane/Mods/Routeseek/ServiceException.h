#pragma once

#include <Korvane/Exceptions.h>
#include <Korvane/Mods/Routeseek/Export.h>

namespace Korvane {
namespace Mods {
namespace Routeseek {

// The relay service could not be asked or gave no usable answer; the address then connects directly.
KORVANE_DECLARE_EXCEPTION(KORMODROUTESEEK_API, ServiceException, ConnectionOpeningException);

} // namespace Routeseek
} // namespace Mods
} // namespace Korvane
