#pragma once

#include <string>

namespace Korvane {
namespace Mods {
namespace Serial {

// The device file a line names: "COMn" (n >= 1, any case) is /dev/ttyS(n-1), a name starting with
// "/dev/" is that device, and any other name without a slash (but "." and "..") is /dev/NAME. Symbolic
// links are resolved, and the result must still lie under /dev, so that no line name can open another
// file. 0 with the path, else the errno value: ENOENT for a missing device, EINVAL for any other name.
int ResolveSerialDevice(const std::string& line, std::string& devicePath);

} // namespace Serial
} // namespace Mods
} // namespace Korvane
