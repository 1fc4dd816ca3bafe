#pragma once

#include <string>

namespace Korvane {
namespace Mods {
namespace Inet {

// The format with %1% replaced by the system's message for the error number and %2% by the number.
std::wstring FormatSystemFailure(const wchar_t* format, int code);

} // namespace Inet
} // namespace Mods
} // namespace Korvane
