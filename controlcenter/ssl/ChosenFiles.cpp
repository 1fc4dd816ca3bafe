/*
 * Reads and writes the files a user picks for certificates and logs failures. ReadChosenFile and
 * WriteChosenFile only return whether they succeeded; the caller logs the matching message, one
 * for opening and one for saving.
 */
#include "ChosenFiles.h"

#include <Korvane/Platform/Files.h>

#include <wx/log.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KorvaneSsl {

bool ReadChosenFile(const wxString& path, std::string& bytes)
{
    // Opened without blocking so that a FIFO cannot hang the dialog; checked on the descriptor itself.
    const int descriptor = ::open(path.utf8_string().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        return false;
    struct stat status {};
    bool ok = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
              static_cast<std::size_t>(status.st_size) <= kMaxChosenFileSize;
    std::string content;
    while (ok) {
        char buffer[65536];
        const ssize_t count = ::read(descriptor, buffer, sizeof(buffer));
        if (count < 0) {
            ok = false;
        } else if (count == 0) {
            break;
        } else {
            content.append(buffer, static_cast<std::size_t>(count));
            // Counted again because the file may grow after fstat. The content can pass the limit
            // by at most one buffer, 65536 bytes, before the loop ends.
            ok = content.size() <= kMaxChosenFileSize;
        }
    }
    ::close(descriptor);
    // Handed over only after a complete read, so a failure midway gives the caller no partial
    // content.
    if (ok)
        bytes.swap(content);
    return ok;
}

bool WriteChosenFile(const wxString& path, const std::string& bytes, mode_t mode)
{
    return Korvane::Platform::ReplaceFileAtomically(path.utf8_string(), bytes, mode) == 0;
}

void LogCouldNotOpen(const wxString& path)
{
    wxLogError("Could not open %s.", path);
}

void LogCouldNotSave(const wxString& path)
{
    wxLogError("Could not open \"%s\" to save.", path);
}

} // namespace KorvaneSsl
