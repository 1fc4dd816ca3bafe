/*
 * Works out which text and insertion point a country-code field should show after a change.
 */
#include "CountryCodeFilter.h"

#include <algorithm>

namespace KorvaneSsl {

namespace {

bool IsAsciiLetter(wxUniChar character)
{
    const wxUniChar::value_type value = character.GetValue();
    return (value >= 'A' && value <= 'Z') || (value >= 'a' && value <= 'z');
}

} // namespace

CountryCodeEdit FilterCountryCode(const wxString& text, long insertionPoint, const wxString& lastValid)
{
    // An empty text passes, so the field can be cleared.
    if (!std::all_of(text.begin(), text.end(), IsAsciiLetter)) {
        // "D1" after "D" with the insertion point at 2 goes back to "D" at 1.
        const long back = std::min<long>(std::max<long>(insertionPoint - 1, 0), static_cast<long>(lastValid.length()));
        return CountryCodeEdit{lastValid, back, true};
    }
    const wxString upper = text.Upper();
    return CountryCodeEdit{upper, insertionPoint, upper != text};
}

} // namespace KorvaneSsl
