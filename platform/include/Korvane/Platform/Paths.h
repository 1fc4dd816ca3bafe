#pragma once

#include <string>

namespace Korvane {
namespace Platform {

// The running program's file (/proc/self/exe) and its folder. After a package upgrade the link ends in
// " (deleted)"; the folder is still right. Throws std::runtime_error when the link cannot be read.
std::string GetExecutablePath();
std::string GetExecutableFolder();

// The common application-data folder: $KORVANE_COMMON_DATA_DIR without its trailing "/" (empty counts
// as unset), else /var/lib; created 0755 with its parents when missing. Returns 0 or the errno value:
// EINVAL for a relative value, ENOTDIR when it is not a folder, the mkdir error when it cannot be made;
// `folder` is then untouched.
int GetCommonDataFolder(std::string& folder);

} // namespace Platform
} // namespace Korvane
