#pragma once

#include <string>

namespace Korvane {
namespace Legacy {

// Off when the library is loaded; changed only by SetTestModeToggle.
bool IsTestMode();

// "<common data folder>/Korvane/", or the executable's folder with a "/" in test mode; computed anew each
// time. Empty, with an error line, when the common folder cannot be had.
std::wstring GetConfigurationDirectory();

// The folder followed directly by "ServiceConfiguration.xml".
std::wstring GetConfigurationFilePath();

} // namespace Legacy
} // namespace Korvane
