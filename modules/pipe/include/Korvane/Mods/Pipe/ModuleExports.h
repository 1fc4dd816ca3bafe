#pragma once

// The module's one export, bound by the core's modules factory to the scheme "pipe". The identifier is the
// pipe name, the text after "pipe://"; the socket file's folder is taken from the environment at the call.

#include <Korvane/Mods/Common/AddressModuleExports.h>
