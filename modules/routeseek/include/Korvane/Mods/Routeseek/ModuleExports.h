#pragma once

// The module's one export, bound by the core's modules factory to the scheme "routeseek". The identifier
// is the text after "routeseek://", read as a "tcp" identifier.

#include <Korvane/Mods/Common/AddressModuleExports.h>
