#pragma once

// The one rule for pipe names, header code compiled both by the pipe module, which refuses other names,
// and by the editors, which must not accept a name the module would then refuse.

#include <algorithm>
#include <locale>
#include <string>

namespace Korvane {
namespace Helpers {

// A pipe name is a non-empty text without a backslash, not made of slashes only, in which every letter
// or digit is an ASCII one. Other characters (blanks, punctuation, symbols) are allowed.
inline bool IsValidPipeName(const std::wstring& name)
{
    // Letters and digits are told by a fixed locale, so that the process locale cannot change which
    // names are accepted (under "C" every non-ASCII letter would pass as punctuation).
    static const std::locale classification("C.UTF-8");
    static const auto& facet = std::use_facet<std::ctype<wchar_t>>(classification);
    const auto isNonAsciiWordCharacter = [](wchar_t character) {
        return character >= 0x80 && facet.is(std::ctype_base::alnum, character);
    };
    return !name.empty() && name.find(L'\\') == std::wstring::npos &&
           name.find_first_not_of(L'/') != std::wstring::npos &&
           std::none_of(name.begin(), name.end(), isNonAsciiWordCharacter);
}

} // namespace Helpers
} // namespace Korvane
