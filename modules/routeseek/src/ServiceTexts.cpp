/*
 * Holds the text helpers for the service's requests, answers and log lines: encoding form values,
 * joining host and port, cleaning text from outside and narrowing it for the log.
 */
#include "ServiceTexts.h"

#include <Korvane/String.h>

#include <Korvane/Platform/TextCodec.h>

#include <boost/format.hpp>

#include <cwctype>

namespace Korvane {
namespace Mods {
namespace Routeseek {

const char kServiceVersion[] = "2.4.1.1133";

std::string EncodeFormValue(const std::wstring& text)
{
    // The core's encoding leaves codes above 255 as they are: they become UTF-8 and are encoded here.
    const std::wstring encoded = BasicString<wchar_t>(text.c_str()).EncodeUrlClone().GetCStr();
    const std::string bytes = Platform::WideToUtf8(encoded.data(), encoded.size());
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char byte : bytes) {
        // U+0416 is D0 96 in UTF-8 and comes out as %D0%96; bytes below 0x80 have been through the
        // core's encoding already and are copied.
        if (byte < 0x80) {
            out += static_cast<char>(byte);
            continue;
        }
        out += '%';
        out += kHex[byte >> 4];
        out += kHex[byte & 0x0F];
    }
    return out;
}

std::wstring EndpointText(const std::wstring& host, uint16_t port)
{
    return (boost::wformat(L"%1%:%2%") % host % port).str();
}

std::wstring CleanOutsideText(const std::wstring& text)
{
    // Empty or all-blank text gives an empty string. Otherwise the ends are trimmed and control
    // characters inside become blanks, so `a`, tab, `b`, newline gives `a b` and stays on one log
    // line.
    const std::size_t first = text.find_first_not_of(L" \t\r\n\f\v");
    if (first == std::wstring::npos)
        return std::wstring();
    std::wstring clean = text.substr(first, text.find_last_not_of(L" \t\r\n\f\v") - first + 1);
    for (wchar_t& character : clean) {
        if (std::iswcntrl(static_cast<wint_t>(character)) || character == 0x7F)
            character = L' ';
    }
    return clean;
}

std::string Narrow(const std::wstring& text)
{
    return ConvertString(text.c_str()).GetCStr();
}

} // namespace Routeseek
} // namespace Mods
} // namespace Korvane
