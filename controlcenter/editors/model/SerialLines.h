#pragma once

#include <string>
#include <vector>

namespace Editors {

// The serial lines of this machine to offer in a serial line field: "/dev/<name>" for each entry of the
// tty class folder that has a "device" (virtual terminals and pseudo-terminals have none), sorted. A
// folder that cannot be read gives no lines.
std::vector<std::wstring> ListLocalSerialLines(const std::string& ttyClassFolder = "/sys/class/tty");

} // namespace Editors
