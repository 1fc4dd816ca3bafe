#pragma once

#include <string>

namespace Korvane {
namespace Mods {
namespace Pipe {

// The folder that holds one socket file per pipe: $KORVANE_PIPE_DIR, else $XDG_RUNTIME_DIR/korvane-pipes,
// else /tmp/korvane-pipes-<euid>. Settings that are not absolute paths are ignored.
std::string GetPipeFolder();

enum class FolderUse
{
    LISTEN,  // a missing folder is created (0700)
    CONNECT  // a missing folder stays missing: there is no pipe to connect to
};

// 0 when the folder is a real directory (not a symbolic link) owned by the effective user and writable by
// nobody else, else the errno value that refuses it. In a shared folder such as /tmp another user could
// otherwise create the folder first and take over every pipe.
int PreparePipeFolder(const std::string& folder, FolderUse use);

} // namespace Pipe
} // namespace Mods
} // namespace Korvane
