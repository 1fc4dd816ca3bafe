#pragma once

// The module's one export, bound by the core's modules factory to the scheme "serial". The identifier is
// the text after "serial://".

#include <Korvane/Mods/Common/AddressModuleExports.h>
