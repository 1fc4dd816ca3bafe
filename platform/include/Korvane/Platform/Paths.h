#pragma once

#include <string>

namespace Korvane {
namespace Platform {

// The running program's file (/proc/self/exe) and its folder. After a package upgrade the link ends in
// " (deleted)"; the folder is still right. Throws std::runtime_error when the link cannot be read.
std::string GetExecutablePath();
std::string GetExecutableFolder();

} // namespace Platform
} // namespace Korvane
