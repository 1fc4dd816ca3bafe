#pragma once

namespace Korvane {
namespace Mods {
namespace Inet {

// What is named ("UDP connections and acceptors") cannot be made yet: its classes are still missing.
// Throws ConnectionOpeningException.
[[noreturn]] void ThrowNotAvailableYet(const wchar_t* what);

} // namespace Inet
} // namespace Mods
} // namespace Korvane
