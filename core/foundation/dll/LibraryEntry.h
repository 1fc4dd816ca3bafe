#pragma once

#include <string>

namespace Korvane {

// The log text of a failed framework start when the core library was loaded; empty when it started.
// Starting the server refuses to run with it.
const std::string& GetFrameworkInitializationError();

} // namespace Korvane
