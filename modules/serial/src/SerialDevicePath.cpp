/*
 * Turns a line name into a device path in two steps: GetNamedPath builds a candidate from the text
 * alone, then ResolveSerialDevice lets the file system resolve it and checks where it ended up.
 */
#include "SerialDevicePath.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace Korvane {
namespace Mods {
namespace Serial {

namespace {

const std::string DEVICE_FOLDER = "/dev/";

bool IsComPortName(const std::string& line, unsigned long& number)
{
    // At most nine digits can follow COM, so stoul below can neither overflow nor throw.
    if (line.size() < 4 || line.size() > 12)
        return false;
    const bool isCom = std::equal(line.begin(), line.begin() + 3, "COM",
                                  [](char unit, char upper) { return (unit & ~0x20) == upper; });
    const bool isNumber = std::all_of(line.begin() + 3, line.end(), [](char unit) { return unit >= '0' && unit <= '9'; });
    if (!isCom || !isNumber)
        return false;
    number = std::stoul(line.substr(3));
    // COM0 fails here, and GetNamedPath then takes it as the plain name /dev/COM0.
    return number >= 1;
}

std::string GetNamedPath(const std::string& line)
{
    unsigned long number = 0;
    if (IsComPortName(line, number))
        return DEVICE_FOLDER + "ttyS" + std::to_string(number - 1);
    if (line.compare(0, DEVICE_FOLDER.size(), DEVICE_FOLDER) == 0)
        return line;
    if (line.empty() || line == "." || line == ".." || line.find('/') != std::string::npos)
        return std::string();
    return DEVICE_FOLDER + line;
}

} // namespace

int ResolveSerialDevice(const std::string& line, std::string& devicePath)
{
    const std::string path = GetNamedPath(line);
    if (path.empty())
        return EINVAL;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr)
        return errno;
    const std::string real(resolved);
    // Checked after resolving, since /dev/../etc/passwd or a link out of /dev would pass a check
    // of the text.
    if (real.compare(0, DEVICE_FOLDER.size(), DEVICE_FOLDER) != 0)
        return EINVAL;
    devicePath = real;
    return 0;
}

} // namespace Serial
} // namespace Mods
} // namespace Korvane
