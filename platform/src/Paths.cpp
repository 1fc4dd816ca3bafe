/*
 * Works out where the running program lies and which folder holds shared application data,
 * creating the latter through CreateFolders.
 */
#include <Korvane/Platform/Paths.h>

#include <Korvane/Platform/Files.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace Korvane {
namespace Platform {

std::string GetExecutablePath()
{
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            throw std::runtime_error(std::string("Could not read /proc/self/exe: ") + std::strerror(errno));
        // readlink adds no terminator and cuts long text silently. A result that fills the buffer
        // may therefore be incomplete, so 256 bytes become 512 and the link is read again.
        if (static_cast<std::size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

std::string GetExecutableFolder()
{
    const std::string path = GetExecutablePath();
    const std::string::size_type slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

int GetCommonDataFolder(std::string& folder)
{
    const char* variable = std::getenv("KORVANE_COMMON_DATA_DIR");
    std::string base = variable != nullptr && *variable != '\0' ? variable : "/var/lib";
    if (base[0] != '/')
        return EINVAL;
    const std::string::size_type end = base.find_last_not_of('/');
    // "/srv/data//" becomes "/srv/data", and a value of slashes alone stays "/".
    base = end == std::string::npos ? std::string("/") : base.substr(0, end + 1);
    if (const int error = CreateFolders(base, 0755))
        return error;
    // Assigned last, so a failure leaves the caller's folder as it was.
    folder = base;
    return 0;
}

} // namespace Platform
} // namespace Korvane
