/*
 * Builds the messages for failed requests by putting values into fixed patterns with numbered
 * placeholders. Fill does the replacing for all three texts, and OneLine first flattens the fault
 * description, which can span several lines. The functions keep no state, so they can be called
 * from any thread.
 */
#include "ServiceErrorTexts.h"

#include <Korvane/Platform/TextCodec.h>

#include <cwchar>

namespace ServiceErrorTexts {

namespace {

std::wstring Fill(std::wstring pattern, const std::wstring& placeholder, const std::wstring& value)
{
    // Replaces the first occurrence only and does not search the inserted value again; a pattern
    // without the placeholder comes back unchanged.
    const std::wstring::size_type at = pattern.find(placeholder);
    if (at != std::wstring::npos)
        pattern.replace(at, placeholder.size(), value);
    return pattern;
}

std::string OneLine(const std::string& text)
{
    std::string line;
    for (const char c : text) {
        // Line breaks and tabs are dropped, not turned into spaces: "a\nb" becomes "ab". Comparing
        // single bytes is right for UTF-8, where no byte of a longer character equals one of
        // these.
        if (c != '\n' && c != '\t' && c != '\r')
            line += c;
    }
    const std::string::size_type first = line.find_first_not_of(' ');
    // Nothing but spaces gives an empty string; past this point a last non-space character exists,
    // so the length below is at least 1.
    if (first == std::string::npos)
        return std::string();
    return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

} // namespace

std::wstring ConnectionFailure(int status)
{
    // The service runs as a systemd unit (service/korvane.service).
    return Fill(L"Could not connect to Korvane service (%1%).\n"
                L"Re-installing the application may fix this problem.\n"
                L"Local firewall can be the reason of it. Check your\n"
                L"firewall manual to give access for Korvane.\n"
                L"Also you can check that Korvane service is started:\n"
                L"run \"systemctl status korvane\" in a terminal\n"
                L"and start it with \"sudo systemctl start korvane\"\n"
                L"if it is stopped.",
                L"%1%", std::to_wstring(status));
}

std::wstring CommunicationError(const std::string& description, int status)
{
    const std::string line = OneLine(description);
    const std::wstring text =
        Korvane::Platform::Utf8ToWide(reinterpret_cast<const unsigned char*>(line.data()), line.size());
    // The status goes in first: a description may itself hold "%2%".
    return Fill(Fill(L"Server communication error: \"%1%\" (code: %2%).", L"%2%", std::to_wstring(status)), L"%1%",
                text);
}

std::wstring NoAnswer(std::chrono::milliseconds limit)
{
    std::wstring seconds = std::to_wstring(limit.count() / 1000);
    // The fraction is padded to three digits and loses its trailing zeros: 2500 ms gives ".500"
    // and "2.5", 1050 ms gives "1.05". Whole seconds skip this, so 30000 ms is "30". As the rest
    // is not zero, a digit remains after the point.
    if (const long long rest = limit.count() % 1000) {
        wchar_t fraction[8];
        std::swprintf(fraction, 8, L".%03lld", rest);
        std::wstring digits(fraction);
        seconds += digits.substr(0, digits.find_last_not_of(L'0') + 1);
    }
    return Fill(L"Korvane service did not answer within %1% seconds.", L"%1%", seconds);
}

} // namespace ServiceErrorTexts
