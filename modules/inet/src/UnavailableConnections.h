#pragma once

namespace Korvane {
namespace Mods {
namespace Inet {

// Acceptors and connections of the scheme ("TCP", "UDP") cannot be made yet: the engine's connection
// classes they are built on are still missing. Throws ConnectionOpeningException.
[[noreturn]] void ThrowConnectionKindUnavailable(const wchar_t* kind);

} // namespace Inet
} // namespace Mods
} // namespace Korvane
