/*
 * Checks single field texts and returns a verdict, the text for the field and a warning. Each
 * check cleans the text where its field allows that, tests the result, and wraps it through Valid
 * or Invalid. A refused text goes back as typed, so the user can correct their own input. The
 * functions share no state and can be called in any order.
 */
#include "InputChecks.h"

#include "TextTrimming.h"

#include <Korvane/PipeNameRule.h>

#include <boost/format.hpp>

#include <algorithm>

namespace Editors {

const wchar_t kHostMessage[] =
    L"Please, provide a valid host name or IP address.\nEx.: www.example.com, localhost, 127.0.0.1, 192.168.2.24.";
const wchar_t kNetworkPortMessage[] = L"Please, provide a valid network port.";
const wchar_t kPipeNameMessage[] = L"Please, provide a valid pipe name.\nEx.: MyPipeName, MyPipeName/Test, "
                                   L"MyPipeName_{E8971C26-CA8E-11DD-BD0D-DD6855D89593}.";
const wchar_t kLogFolderMessage[] =
    L"Please, provide an absolute valid path for the log folder.\nEx.: \"/var/tmp/Korvane logs\".";

namespace {

bool IsAsciiLetterOrDigit(wchar_t character)
{
    return (character >= L'a' && character <= L'z') || (character >= L'A' && character <= L'Z') ||
           (character >= L'0' && character <= L'9');
}

// The range is half-open: end is the dot's position or the text's size. The empty test must come
// first, since text[end - 1] would otherwise lie outside the label.
bool IsValidLabel(const std::wstring& text, std::size_t begin, std::size_t end)
{
    if (begin == end || !IsAsciiLetterOrDigit(text[begin]) || !IsAsciiLetterOrDigit(text[end - 1]))
        return false;
    return std::all_of(text.begin() + begin, text.begin() + end,
                       [](wchar_t character) { return IsAsciiLetterOrDigit(character) || character == L'-'; });
}

FieldCheck Valid(const std::wstring& text)
{
    return FieldCheck{true, text, std::wstring()};
}

FieldCheck Invalid(const std::wstring& text, const std::wstring& message)
{
    return FieldCheck{false, text, message};
}

// The value of a digits-only text, or a value above every range when it does not fit.
uint64_t DigitsValue(const std::wstring& digits)
{
    // One more than the largest limit a NumericRange can hold. Stopping here also keeps the sum
    // from overflowing, because value is below 2^32 before each multiplication by 10.
    const uint64_t beyond = uint64_t(UINT32_MAX) + 1;
    uint64_t value = 0;
    for (const wchar_t digit : digits) {
        value = value * 10 + uint64_t(digit - L'0');
        if (value >= beyond)
            return beyond;
    }
    return value;
}

} // namespace

bool IsValidHostName(const std::wstring& text)
{
    if (text.empty())
        return false;
    std::size_t begin = 0;
    while (true) {
        const std::size_t dot = text.find(L'.', begin);
        const std::size_t end = dot == std::wstring::npos ? text.size() : dot;
        if (!IsValidLabel(text, begin, end))
            return false;
        if (dot == std::wstring::npos)
            return true;
        begin = dot + 1;
    }
}

FieldCheck CheckHost(const std::wstring& text)
{
    const std::wstring cleaned = TrimTrailingBlanks(text);
    return IsValidHostName(cleaned) ? Valid(cleaned) : Invalid(text, kHostMessage);
}

FieldCheck CheckNetworkPort(const std::wstring& text)
{
    const std::wstring cleaned = TrimBlanks(text);
    return IsDigitsOnly(cleaned) ? Valid(cleaned) : Invalid(text, kNetworkPortMessage);
}

FieldCheck CheckPipeName(const std::wstring& text)
{
    const std::wstring cleaned = TrimTrailingBlanks(text);
    return Korvane::Helpers::IsValidPipeName(cleaned) ? Valid(cleaned) : Invalid(text, kPipeNameMessage);
}

FieldCheck CheckNumeric(const std::wstring& text, const std::wstring& title, const NumericRange& range)
{
    // Must precede DigitsValue, which subtracts '0' from each character without looking at it.
    if (!IsDigitsOnly(text))
        return Invalid(text, (boost::wformat(L"Please, provide a valid %1% value (should be numeric).") % title).str());
    const uint64_t value = DigitsValue(text);
    // For data bits (5 to 8), "9" gives 9 and is refused; a number too long for 32 bits gives
    // 2^32, which is above any maximum.
    if (value < range.minimum || value > range.maximum)
        return Invalid(text, (boost::wformat(L"Please, provide a valid %1% value (from %2% to %3%).") % title %
                              range.minimum % range.maximum)
                                 .str());
    return Valid(text);
}

FieldCheck CheckNotEmpty(const std::wstring& text, const std::wstring& title)
{
    if (TrimTrailingBlanks(text).empty())
        return Invalid(text, (boost::wformat(L"Please, provide a valid %1% value (cannot be empty).") % title).str());
    return Valid(text);
}

FieldCheck CheckLogFolder(const std::wstring& text, bool isLoggingOn)
{
    if (!isLoggingOn)
        return Valid(text);
    // The empty test guards the access to the first character.
    const bool absolute = !text.empty() && text[0] == L'/';
    if (absolute && text.find_first_of(L"\"*?<>|") == std::wstring::npos)
        return Valid(text);
    return Invalid(text, kLogFolderMessage);
}

} // namespace Editors
