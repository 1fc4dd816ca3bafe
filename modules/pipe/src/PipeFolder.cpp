/*
 * Chooses the folder for the pipes' socket files from the environment and checks it before a
 * listener or a client uses it.
 */
#include "PipeFolder.h"

#include <cerrno>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace Korvane {
namespace Mods {
namespace Pipe {

namespace {

const char* GetAbsoluteSetting(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? value : nullptr;
}

} // namespace

std::string GetPipeFolder()
{
    if (const char* folder = GetAbsoluteSetting("KORVANE_PIPE_DIR"))
        return folder;
    if (const char* runtimeFolder = GetAbsoluteSetting("XDG_RUNTIME_DIR"))
        return std::string(runtimeFolder) + "/korvane-pipes";
    return "/tmp/korvane-pipes-" + std::to_string(::geteuid());
}

int PreparePipeFolder(const std::string& folder, FolderUse use)
{
    // EEXIST goes on to the checks below, so a folder that was already there must pass the same
    // tests as a new one.
    if (use == FolderUse::LISTEN && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return errno;
    struct stat status;
    if (::lstat(folder.c_str(), &status) != 0)
        return errno;
    if (!S_ISDIR(status.st_mode))
        return ENOTDIR;
    // Mode 0755 passes, since only the owner may write; 0775 and 0777 give EPERM.
    if (status.st_uid != ::geteuid() || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return EPERM;
    return 0;
}

} // namespace Pipe
} // namespace Mods
} // namespace Korvane
