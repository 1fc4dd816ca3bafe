#pragma once

#include <wx/string.h>

namespace KorvaneSsl {

struct CountryCodeEdit
{
    wxString text;
    long insertionPoint;
    // Whether the control must be given the text (without a new change event).
    bool restore;
};

// After a change of the country-code text: a text with anything but letters A to Z goes back to the last
// valid one with the insertion point one place back (within the text), letters become upper case with
// the insertion point kept. The caller remembers the result's text as the last valid one.
CountryCodeEdit FilterCountryCode(const wxString& text, long insertionPoint, const wxString& lastValid);

} // namespace KorvaneSsl
