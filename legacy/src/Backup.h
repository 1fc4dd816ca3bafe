#pragma once

#include <ctime>
#include <string>

namespace Korvane {
namespace Legacy {

// Keeps a time-stamped copy of a regular file (or of what a link names) before it is replaced:
// "<path>.YYYYMMDDhhmmss.bak.xml" in local time, 0600, published atomically and never over another
// file. A name of that second already holding the same bytes is that backup; one holding other bytes
// moves the stamp on by a second, three stamps at most. Returns 0 (also when there is nothing to back
// up) or the errno value of the failure; then no file may be replaced.
int BackupFile(const std::string& path);

// The backup name for a moment.
std::string GetBackupPath(const std::string& path, std::time_t moment);

} // namespace Legacy
} // namespace Korvane
