/*
 * Turns the text of a port field into a number and filters edits while the user types. Both
 * functions judge the trimmed text, yet the warning and the kept text use it untrimmed.
 */
#include "PortText.h"

#include "TextTrimming.h"

#include <boost/format.hpp>

#include <algorithm>

uint16_t ParseNetworkPort(const std::wstring& text, Editors::Messages& messages)
{
    const std::wstring trimmed = Editors::TrimBlanks(text);
    if (Editors::IsDigitsOnly(trimmed)) {
        uint32_t value = 0;
        for (const wchar_t digit : trimmed) {
            value = value * 10 + uint32_t(digit - L'0');
            // Stopping at the first excess keeps value from wrapping on long input: it never
            // passes 65535 * 10 + 9.
            if (value > UINT16_MAX)
                break;
        }
        if (value <= UINT16_MAX)
            return static_cast<uint16_t>(value);
    }
    messages.Warning(
        (boost::wformat(L"Network port value truncated from \"%1%\" to \"%2%\".") % text % UINT16_MAX).str());
    return UINT16_MAX;
}

namespace Editors {

PortTextEdit RestrictPortTextEdit(const std::wstring& text, long caret, std::wstring& lastValidText)
{
    const std::wstring trimmed = TrimBlanks(text);
    if (trimmed.empty())
        return PortTextEdit{false, text, caret};
    if (IsDigitsOnly(trimmed)) {
        lastValidText = text;
        return PortTextEdit{false, text, caret};
    }
    // Typing "x" after "80" gives caret 3; "80" returns with the caret at min(2, 2) = 2.
    const long kept = std::max(caret - 1, 0L);
    return PortTextEdit{true, lastValidText, std::min(kept, static_cast<long>(lastValidText.size()))};
}

} // namespace Editors
