/*
 * Converts between toolkit strings and the bytes of certificate records, OpenSSL fields, passwords
 * and PEM texts, and formats times.
 */
#include "CertificateTexts.h"

#include <ctime>

namespace KorvaneSsl {

wxString FromRecordText(const std::string& text)
{
    // An empty result from FromUTF8 means invalid bytes further down, so empty input has to be
    // settled first.
    if (text.empty())
        return wxString();
    const wxString decoded = wxString::FromUTF8(text.data(), text.size());
    if (!decoded.empty())
        return decoded;
    return wxString(text.data(), wxConvISO8859_1, text.size());
}

std::string ToAsciiField(const wxString& text)
{
    std::string ascii;
    ascii.reserve(text.length());
    // Each character gives exactly one byte: "Zürich" becomes "Z_rich".
    for (const wxUniChar character : text)
        ascii.push_back(character.GetValue() < 0x80 ? static_cast<char>(character.GetValue()) : '_');
    return ascii;
}

std::string ToPasswordBytes(const wxString& password)
{
    return password.utf8_string();
}

std::string ToPemBytes(const wxString& pem)
{
    return ToAsciiField(pem);
}

wxString FromPemBytes(const std::string& pem)
{
    return wxString(pem.data(), wxConvISO8859_1, pem.size());
}

wxString FormatLocalTime(int64_t seconds, const char* format)
{
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr)
        return wxString();
    char text[64];
    // A result that does not fit into the 64 bytes gives length 0, and so an empty string.
    const std::size_t length = std::strftime(text, sizeof(text), format, &local);
    return wxString::FromUTF8(text, length);
}

} // namespace KorvaneSsl
