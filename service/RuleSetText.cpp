/*
 * Rewrites UTF-8 text as pure ASCII by way of wide characters, with numeric references for the
 * rest.
 */
#include "RuleSetText.h"

#include <Korvane/Platform/TextCodec.h>

namespace KorvaneService {

std::string ToAsciiWithCharacterReferences(const std::string& utf8)
{
    const std::wstring text =
        Korvane::Platform::Utf8ToWide(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size());
    std::string ascii;
    ascii.reserve(utf8.size());
    // A wchar_t holds a whole code point on Linux, so each gives one reference: U+20AC becomes
    // "&#8364;".
    for (const wchar_t c : text) {
        if (static_cast<unsigned long>(c) < 128)
            ascii += static_cast<char>(c);
        else
            ascii += "&#" + std::to_string(static_cast<unsigned long>(c)) + ";";
    }
    return ascii;
}

} // namespace KorvaneService
