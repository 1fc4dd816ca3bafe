#pragma once

// The migration library's entry points, undecorated. Not synchronised: one thread at a time.

#include <Korvane/Export.h>
#include <Korvane/Legacy/ServiceConfiguration.h>

#include <boost/shared_ptr.hpp>

extern "C" {

// Test mode moves every path of the library beside the executable. Returns the flag as stored.
KORVANE_API bool SetTestModeToggle(bool isOn);

// The configuration to use from now on: the current file (not changed), a conversion of an earlier
// version, or the default (both changed). Never writes. Throws
// ServiceConfiguration::ConfigurationHasInvalidFormatException when even the default cannot be made.
KORVANE_API boost::shared_ptr<ServiceConfiguration> MigrateCurrentServiceConfiguration();

} // extern "C"
