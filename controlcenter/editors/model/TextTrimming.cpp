/*
 * Trims a fixed set of blanks and recognizes plain decimal numbers, independent of the locale.
 */
#include "TextTrimming.h"

#include <algorithm>

namespace Editors {

bool IsBlank(wchar_t character)
{
    return character == L' ' || character == L'\t' || character == L'\n' || character == L'\r' ||
           character == L'\v' || character == L'\f';
}

std::wstring TrimTrailingBlanks(const std::wstring& text)
{
    std::size_t end = text.size();
    // Testing end first stops an all-blank text at 0, which gives an empty result.
    while (end > 0 && IsBlank(text[end - 1]))
        --end;
    return text.substr(0, end);
}

std::wstring TrimBlanks(const std::wstring& text)
{
    const std::wstring trailingTrimmed = TrimTrailingBlanks(text);
    std::size_t start = 0;
    while (start < trailingTrimmed.size() && IsBlank(trailingTrimmed[start]))
        ++start;
    return trailingTrimmed.substr(start);
}

bool IsDigitsOnly(const std::wstring& text)
{
    // all_of is true for an empty range, hence the separate test. Callers rely on L'0' to L'9'
    // when they subtract L'0'.
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](wchar_t character) { return character >= L'0' && character <= L'9'; });
}

} // namespace Editors
