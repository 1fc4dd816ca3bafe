#pragma once

#include <sys/types.h>

#include <string>

namespace Korvane {
namespace Platform {

// Each returns 0 or the errno value of the step that failed.

// Replaces the file whole: writes "<path>.part" with exactly that mode, syncs it, renames it over the
// path and syncs the folder, so a reader sees the old content or the new one, never a part, and a power
// cut cannot undo the rename. The temporary file is removed when a step before the rename fails; a
// failed folder sync is reported although the new content is in place.
int ReplaceFileAtomically(const std::string& path, const std::string& content, mode_t mode);

// Creates the folder and every missing parent, each new one with exactly that mode from the start;
// existing folders are left as they are. ENOTDIR when something on the way is not a folder.
int CreateFolders(const std::string& path, mode_t mode);

// Flushes the folder's entries (a rename or a new link in it) to the disk.
int SyncFolder(const std::string& path);

// Publishes a new file whole under a name that must be free: a temporary file beside it with exactly that
// mode, synced, linked to the name (never replacing anything: EEXIST when the name is taken), then the
// folder synced. A crash leaves the name absent or complete.
int CreateFileExclusively(const std::string& path, const std::string& content, mode_t mode);

// Creates an empty file with exactly that mode; EEXIST when something of that name is already there.
int CreateEmptyFile(const std::string& path, mode_t mode);

// Sets the mode of a folder through a descriptor that refuses a symbolic link; the owner stays.
int SetFolderMode(const std::string& path, mode_t mode);

// The whole content of a file, read through one descriptor, so a file that is replaced or removed meanwhile
// gives either its old bytes or an error. EISDIR for a folder; `content` is left alone on failure.
int ReadWholeFile(const std::string& path, std::string& content);

} // namespace Platform
} // namespace Korvane
