/*
 * Copies a file's bytes to a new time-stamped name beside it and reports the result as an errno
 * value. BackupFile reads the whole file first, then tries names from GetBackupPath until one is
 * created or found to hold the same bytes.
 */
#include "Backup.h"

#include <Korvane/Platform/Files.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

namespace Korvane {
namespace Legacy {

std::string GetBackupPath(const std::string& path, std::time_t moment)
{
    std::tm local = {};
    localtime_r(&moment, &local);
    char stamp[64];
    // tm_year counts from 1900 and tm_mon from 0, so January is written as 01.
    std::snprintf(stamp, sizeof(stamp), ".%04d%02d%02d%02d%02d%02d.bak.xml", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return path + stamp;
}

int BackupFile(const std::string& path)
{
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return errno == ENOENT || errno == ENOTDIR ? 0 : errno;
    // A folder at the name is not backed up; writing over it fails later.
    if (!S_ISREG(status.st_mode))
        return 0;
    std::string bytes;
    if (const int error = Platform::ReadWholeFile(path, bytes))
        return error;
    const std::time_t now = std::time(nullptr);
    for (int second = 0; second < 3; ++second) {
        const std::string backup = GetBackupPath(path, now + second);
        const int error = Platform::CreateFileExclusively(backup, bytes, 0600);
        // Success (0) and failures other than a taken name both end the search here.
        if (error != EEXIST)
            return error;
        std::string taken;
        if (Platform::ReadWholeFile(backup, taken) == 0 && taken == bytes)
            return 0;
    }
    return EEXIST;
}

} // namespace Legacy
} // namespace Korvane
