#pragma once

#include <string>

namespace Editors {

// White space as the editors trim it: blank, tab and the line and page breaks (not the locale's idea).
bool IsBlank(wchar_t character);
std::wstring TrimTrailingBlanks(const std::wstring& text);
std::wstring TrimBlanks(const std::wstring& text);
// One or more ASCII digits and nothing else.
bool IsDigitsOnly(const std::wstring& text);

} // namespace Editors
