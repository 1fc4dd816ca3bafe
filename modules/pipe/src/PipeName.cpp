#include "PipeName.h"

#include <Korvane/Platform/TextCodec.h>

#include <algorithm>
#include <locale>

namespace Korvane {
namespace Mods {
namespace Pipe {

namespace {

// Letters and digits are told by a fixed locale, so that the process locale cannot change which names
// are accepted (under "C" every non-ASCII letter would pass as punctuation).
bool IsNonAsciiWordCharacter(wchar_t character)
{
    static const std::locale classification("C.UTF-8");
    static const auto& facet = std::use_facet<std::ctype<wchar_t>>(classification);
    return character >= 0x80 && facet.is(std::ctype_base::alnum, character);
}

bool IsKeptInFileName(char byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '_' || byte == '-';
}

} // namespace

bool IsValidPipeName(const std::wstring& name)
{
    return !name.empty() && name.find(L'\\') == std::wstring::npos &&
           name.find_first_not_of(L'/') != std::wstring::npos &&
           std::none_of(name.begin(), name.end(), IsNonAsciiWordCharacter);
}

std::string EncodePipeFileName(const std::wstring& name)
{
    std::wstring folded(name);
    for (wchar_t& character : folded) {
        if (character >= L'A' && character <= L'Z')
            character = static_cast<wchar_t>(character - L'A' + L'a');
    }
    static const char HEX_DIGITS[] = "0123456789ABCDEF";
    std::string fileName("p_");
    for (char byte : Platform::WidePathToNative(folded)) {
        if (IsKeptInFileName(byte)) {
            fileName += byte;
        } else {
            const auto value = static_cast<unsigned char>(byte);
            fileName += '%';
            fileName += HEX_DIGITS[value >> 4];
            fileName += HEX_DIGITS[value & 0x0F];
        }
    }
    return fileName;
}

} // namespace Pipe
} // namespace Mods
} // namespace Korvane
