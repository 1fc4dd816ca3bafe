#pragma once

#include <sys/types.h>

#include <string>

namespace Korvane {
namespace Platform {

// Each returns 0 or the errno value of the step that failed.

// Replaces the file whole: writes "<path>.part" with exactly that mode, syncs it and renames it over
// the path, so a reader sees the old content or the new one, never a part. The temporary file is
// removed when a step fails.
int ReplaceFileAtomically(const std::string& path, const std::string& content, mode_t mode);

// Creates an empty file with exactly that mode; EEXIST when something of that name is already there.
int CreateEmptyFile(const std::string& path, mode_t mode);

// Sets the mode of a folder through a descriptor that refuses a symbolic link; the owner stays.
int SetFolderMode(const std::string& path, mode_t mode);

// The whole content of a file, read through one descriptor, so a file that is replaced or removed meanwhile
// gives either its old bytes or an error. EISDIR for a folder; `content` is left alone on failure.
int ReadWholeFile(const std::string& path, std::string& content);

} // namespace Platform
} // namespace Korvane
