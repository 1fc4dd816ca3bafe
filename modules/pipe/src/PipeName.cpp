/*
 * Maps pipe names to socket file names, so that names differing only in ASCII letter case share a
 * file and other names stay apart.
 */
#include "PipeName.h"

#include <Korvane/Platform/TextCodec.h>

namespace Korvane {
namespace Mods {
namespace Pipe {

namespace {

bool IsKeptInFileName(char byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '_' || byte == '-';
}

} // namespace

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
            // Where char is signed, bytes from 0x80 up are negative and would index before the
            // digits. As unsigned, 0xC3 gives 12 and 3, written "%C3".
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
