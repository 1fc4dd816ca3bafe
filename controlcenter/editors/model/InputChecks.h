#pragma once

// The checks behind the editors' field validators. Each takes the field's text and says whether it is
// valid, the text to write back into the field (cleaned) and, when invalid, the warning for the user.
// All are linear scans: no pattern engine, so no text can make them slow.

#include <cstdint>
#include <string>

namespace Editors {

struct FieldCheck
{
    bool valid = false;
    // The text the field should hold afterwards (the cleaned text when valid, else the text unchanged).
    std::wstring text;
    std::wstring message;
};

// Labels split at "."; each label non-empty, starting and ending with an ASCII letter or digit, holding
// only ASCII letters, digits and "-". Dotted IPv4 addresses pass (parts are not range-checked); IPv6
// literals do not: an identifier reads its host up to the first ":".
bool IsValidHostName(const std::wstring& text);

// Trailing blanks removed, then the host rule.
FieldCheck CheckHost(const std::wstring& text);
// Blanks removed at both ends, then digits only (the value is not range-checked here).
FieldCheck CheckNetworkPort(const std::wstring& text);
// Trailing blanks removed, then the pipe module's own name rule.
FieldCheck CheckPipeName(const std::wstring& text);

// The values a numeric field may take.
struct NumericRange
{
    uint32_t minimum;
    uint32_t maximum;
};
// The serial fields' ranges: the builder could not carry other values.
constexpr NumericRange kSerialSpeedRange{1, 4000000};
constexpr NumericRange kSerialDataBitsRange{5, 8};
constexpr NumericRange kSerialStopBitsRange{1, 2};

// The text as it stands (" 9" fails): digits only, then within the range. The title names the field in
// the warning.
FieldCheck CheckNumeric(const std::wstring& text, const std::wstring& title, const NumericRange& range);
// Not empty once trailing blanks are removed; the field keeps its text.
FieldCheck CheckNotEmpty(const std::wstring& text, const std::wstring& title);
// Any text while traffic logging is off; else an absolute path ("/" first) without any of "*?<>| .
FieldCheck CheckLogFolder(const std::wstring& text, bool isLoggingOn);

extern const wchar_t kHostMessage[];
extern const wchar_t kNetworkPortMessage[];
extern const wchar_t kPipeNameMessage[];
extern const wchar_t kLogFolderMessage[];

} // namespace Editors
