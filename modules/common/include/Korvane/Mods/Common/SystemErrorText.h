#pragma once

#include <string>

namespace Korvane {
namespace Mods {
namespace Common {

// The format with %1% replaced by the system message of the errno value and %2% by the number.
std::wstring FormatSystemError(const wchar_t* format, int code);

} // namespace Common
} // namespace Mods
} // namespace Korvane
