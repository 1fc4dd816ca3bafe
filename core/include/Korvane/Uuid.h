#pragma once

#include <Korvane/String.h>

namespace Korvane {
namespace Helpers {

// A new random UUID as 36 upper-case hexadecimal characters with hyphens (8-4-4-4-12). Throws
// std::runtime_error "Could not generate new UUID" when the system has no randomness to give.
KORVANE_API BasicString<wchar_t> GenerateUuid();

// The Control Center's name for the same generator.
inline BasicString<wchar_t> CreateUuid()
{
    return GenerateUuid();
}

} // namespace Helpers
} // namespace Korvane
