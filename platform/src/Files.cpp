/*
 * Writes, publishes and reads files and folders through POSIX calls, handing failures back as
 * errno values instead of throwing. The two publishing functions share one path: WriteSyncedFile
 * puts the content on the disk under a temporary name beside the target, a rename or a link gives
 * it the real name, and SyncFolder makes that name durable. This order matters, because a name
 * made durable before its content could show an incomplete file after a power cut. Descriptors are
 * closed through CloseKeepingError, so the first error is the one reported.
 */
#include <Korvane/Platform/Files.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Korvane {
namespace Platform {

namespace {

// Callers pass errno as an argument, so it is read before close can change it. A failure of close
// itself counts only when nothing failed earlier.
int CloseKeepingError(int descriptor, int error)
{
    if (close(descriptor) != 0 && error == 0)
        error = errno;
    return error;
}

int WriteAll(int descriptor, const std::string& content)
{
    std::size_t written = 0;
    // write may take fewer bytes than asked: of 10000 bytes, a first call taking 4096 leaves the
    // next to start at offset 4096. A signal before any byte was written just repeats the call.
    while (written < content.size()) {
        const ssize_t count = write(descriptor, content.data() + written, content.size() - written);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        written += static_cast<std::size_t>(count);
    }
    return 0;
}

// fchmod makes the mode exact whatever the umask.
int OpenExact(const std::string& path, int flags, mode_t mode, int& descriptor)
{
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, so neither
    // the content nor the mode reaches the link's target.
    descriptor = open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, mode);
    if (descriptor < 0)
        return errno;
    // On this failure the descriptor is already closed, so callers must not use or close it.
    if (fchmod(descriptor, mode) != 0)
        return CloseKeepingError(descriptor, errno);
    return 0;
}

// The folder a rename in `path` changes: "." for a bare name.
std::string ParentFolder(const std::string& path)
{
    // "/etc/a.ini" gives "/etc" and "/a.ini" gives "/".
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The whole content on the disk under a temporary name, with exactly that mode.
int WriteSyncedFile(const std::string& temporary, const std::string& content, mode_t mode)
{
    int descriptor = -1;
    int error = OpenExact(temporary, O_WRONLY | O_CREAT | O_TRUNC, mode, descriptor);
    if (error != 0)
        return error;
    error = WriteAll(descriptor, content);
    if (error == 0 && fsync(descriptor) != 0)
        error = errno;
    // The descriptor is closed whether or not writing and syncing worked.
    return CloseKeepingError(descriptor, error);
}

} // namespace

int ReplaceFileAtomically(const std::string& path, const std::string& content, mode_t mode)
{
    const std::string temporary = path + ".part";
    int error = WriteSyncedFile(temporary, content, mode);
    if (error == 0 && rename(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0) {
        unlink(temporary.c_str());
        return error;
    }
    return SyncFolder(ParentFolder(path));
}

int CreateFolders(const std::string& path, mode_t mode)
{
    // Trailing slashes are cut first. A path of slashes alone is the root, which exists; an empty
    // path is ENOENT.
    const std::string::size_type end = path.find_last_not_of('/');
    if (end == std::string::npos)
        return path.empty() ? ENOENT : 0;
    const std::string folder = path.substr(0, end + 1);
    struct stat status;
    if (stat(folder.c_str(), &status) == 0)
        return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT)
        return errno;
    const std::string::size_type slash = folder.rfind('/');
    // Parents are made first. For "/a/b/c" with only "/a" present, the call recurses to "/a/b",
    // which recurses to "/a" and finds it, then "b" and "c" are made on the way back. A slash at
    // position 0 ends the recursion.
    if (slash != std::string::npos && slash > 0)
        if (const int error = CreateFolders(folder.substr(0, slash), mode))
            return error;
    if (mkdir(folder.c_str(), mode) != 0) {
        // Someone else may have made the folder since the stat above. That counts as success, and
        // its mode is left as it is.
        if (errno != EEXIST)
            return errno;
        return stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
    }
    // mkdir masks the mode with the umask; the descriptor form makes it exact without following a link.
    return SetFolderMode(folder, mode);
}

int SyncFolder(const std::string& path)
{
    const int descriptor = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return errno;
    return CloseKeepingError(descriptor, fsync(descriptor) != 0 ? errno : 0);
}

int CreateFileExclusively(const std::string& path, const std::string& content, mode_t mode)
{
    const std::string temporary = path + ".new";
    int error = WriteSyncedFile(temporary, content, mode);
    // link fails with EEXIST in one step when the name is taken, so no separate check is needed
    // that another process could slip past.
    if (error == 0 && link(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    // After a successful link the file has two names, so removing this one leaves the published
    // file intact.
    unlink(temporary.c_str());
    return error != 0 ? error : SyncFolder(ParentFolder(path));
}

int CreateEmptyFile(const std::string& path, mode_t mode)
{
    int descriptor = -1;
    const int error = OpenExact(path, O_WRONLY | O_CREAT | O_EXCL, mode, descriptor);
    return error != 0 ? error : CloseKeepingError(descriptor, 0);
}

int SetFolderMode(const std::string& path, mode_t mode)
{
    const int descriptor = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return errno;
    return CloseKeepingError(descriptor, fchmod(descriptor, mode) != 0 ? errno : 0);
}

int ReadWholeFile(const std::string& path, std::string& content)
{
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return errno;
    struct stat status;
    if (fstat(descriptor, &status) != 0)
        return CloseKeepingError(descriptor, errno);
    // Opening a folder for reading succeeds, so it has to be told apart here.
    if (S_ISDIR(status.st_mode))
        return CloseKeepingError(descriptor, EISDIR);
    std::string read;
    char buffer[65536];
    for (;;) {
        // The local string named read hides the system call, hence the leading "::".
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count == 0)
            break;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return CloseKeepingError(descriptor, errno);
        }
        read.append(buffer, static_cast<std::size_t>(count));
    }
    // The caller's string is swapped in only once reading and closing have both succeeded.
    const int error = CloseKeepingError(descriptor, 0);
    if (error == 0)
        content.swap(read);
    return error;
}

} // namespace Platform
} // namespace Korvane
