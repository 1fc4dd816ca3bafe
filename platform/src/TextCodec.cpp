/*
 * Converts text between wide strings, UTF-8 and the character sets iconv knows. UTF-8 is decoded
 * and encoded by hand, with DescribeLead giving the byte rules to both the decoder and the
 * validity check; other sets go through Converter, which wraps an iconv descriptor. The "ANSI"
 * functions choose between the two by the locale's set. DecodeXmlFileText sits on top and picks a
 * decoder by looking at the bytes. An unsupported set name makes Converter throw, so names taken
 * from a file are probed first.
 */
#include <Korvane/Platform/TextCodec.h>

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <stdexcept>
#include <strings.h>

namespace Korvane {
namespace Platform {

namespace {

const wchar_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Lead byte -> total length and the allowed range of the second byte (Unicode table 3-7).
bool DescribeLead(unsigned char lead, int& length, unsigned char& low, unsigned char& high)
{
    low = 0x80;
    high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        // The narrowed second byte shuts out forms UTF-8 forbids: below 0xA0 after 0xE0 the value
        // would fit in two bytes, and above 0x9F after 0xED it would be a surrogate.
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        // After 0xF0 a second byte below 0x90 would be an overlong form; after 0xF4 one above 0x8F
        // would pass U+10FFFF.
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        // Stray continuation bytes, 0xC0, 0xC1 and 0xF5 upwards cannot start a character.
        return false;
    }
    return true;
}

void AppendUtf8(std::string& out, char32_t cp)
{
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        cp = kReplacement;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // U+20AC becomes E2 82 AC: the top four bits give 2, the middle six 2 and the low six
        // 0x2C.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Owns one iconv descriptor, so it cannot be copied: two owners would close it twice.
class Converter
{
public:
    Converter(const char* to, const char* from) : m_handle(iconv_open(to, from))
    {
        // Throwing from the constructor means the destructor does not run, so iconv_close is not
        // handed the invalid handle.
        if (m_handle == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("Character set is not supported: ") + from + " -> " + to);
    }
    ~Converter() { iconv_close(m_handle); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts everything, writing one substitute for each input unit that cannot be converted.
    template <typename In, typename Out, typename Substitute>
    void Run(const In* data, std::size_t length, std::basic_string<Out>& out, Substitute substitute)
    {
        // iconv takes a non-const pointer although it does not change the input.
        char* in = const_cast<char*>(reinterpret_cast<const char*>(data));
        std::size_t inLeft = length * sizeof(In);
        Out buffer[256];
        while (inLeft > 0) {
            char* outPtr = reinterpret_cast<char*>(buffer);
            std::size_t outLeft = sizeof(buffer);
            const std::size_t rc = iconv(m_handle, &in, &inLeft, &outPtr, &outLeft);
            // Saved at once, because the append below may allocate and change errno.
            const int error = errno;
            // Whatever was converted before a stop is kept. The byte count is turned back into
            // output units.
            out.append(buffer, (sizeof(buffer) - outLeft) / sizeof(Out));
            if (rc != static_cast<std::size_t>(-1))
                continue;
            // The buffer is full; its content has just been appended, so the next round goes on
            // with an empty one.
            if (error == E2BIG)
                continue;
            // EILSEQ (a unit the target lacks, or a bad input sequence) or EINVAL (input cut short):
            // substitute one input unit and go on.
            out += substitute;
            const std::size_t skip = sizeof(In) < inLeft ? sizeof(In) : inLeft;
            in += skip;
            inLeft -= skip;
            // Puts the descriptor back into its initial state, so a broken sequence does not
            // affect what follows.
            iconv(m_handle, nullptr, nullptr, nullptr, nullptr);
        }
    }

private:
    iconv_t m_handle;
};

// ASCII is a subset of UTF-8, so treating it as UTF-8 loses nothing and lets other characters
// through. ANSI_X3.4-1968 is glibc's name for the set of the "C" locale.
bool IsUtf8Like(const char* codeset)
{
    return strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0 ||
           strcasecmp(codeset, "ANSI_X3.4-1968") == 0 || strcasecmp(codeset, "ASCII") == 0 ||
           strcasecmp(codeset, "US-ASCII") == 0;
}

bool IsValidUtf8(const std::string& bytes)
{
    const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (data[i] < 0x80) {
            ++i;
            continue;
        }
        int need = 0;
        unsigned char low = 0, high = 0;
        // The length is checked before the later bytes are read, so a sequence cut off at the end
        // is invalid rather than read past.
        if (!DescribeLead(data[i], need, low, high) || i + need > bytes.size())
            return false;
        if (data[i + 1] < low || data[i + 1] > high)
            return false;
        for (int k = 2; k < need; ++k)
            if (!IsContinuation(data[i + k]))
                return false;
        i += need;
    }
    return true;
}

// The encoding an XML declaration at the very start names; empty when there is none.
std::string DeclaredEncoding(const std::string& bytes)
{
    if (bytes.compare(0, 5, "<?xml") != 0)
        return std::string();
    const std::string::size_type end = bytes.find("?>");
    // Without a closing "?>" the end is npos and the whole text is searched.
    const std::string declaration = bytes.substr(0, end);
    const std::string::size_type key = declaration.find("encoding");
    if (key == std::string::npos)
        return std::string();
    const std::string::size_type quote = declaration.find_first_of("\"'", key);
    if (quote == std::string::npos)
        return std::string();
    // The value ends at the same kind of quote that opened it, so both encoding="x" and
    // encoding='x' work.
    const std::string::size_type close = declaration.find(declaration[quote], quote + 1);
    return close == std::string::npos ? std::string() : declaration.substr(quote + 1, close - quote - 1);
}

bool IsKnownCodeset(const std::string& codeset)
{
    // Opens the same conversion CodesetToWide would use, so a name accepted here does not make
    // that call throw for being unsupported.
    const iconv_t handle = iconv_open("WCHAR_T", codeset.c_str());
    if (handle == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv_close(handle);
    return true;
}

} // namespace

std::wstring Utf8ToWide(const unsigned char* data, std::size_t length)
{
    std::wstring out;
    // Enough for the worst case, since a byte yields at most one character.
    out.reserve(length);
    std::size_t i = 0;
    while (i < length) {
        const unsigned char lead = data[i];
        if (lead < 0x80) {
            out += static_cast<wchar_t>(lead);
            ++i;
            continue;
        }
        int need = 0;
        unsigned char low = 0, high = 0;
        if (!DescribeLead(lead, need, low, high)) {
            out += kReplacement;
            ++i;
            continue;
        }
        // Keeps the payload bits of the lead byte: for three bytes, 0xFF >> 4 is 0x0F, so 0xE2
        // gives 2.
        char32_t cp = lead & (0xFF >> (need + 1));
        std::size_t j = i + 1;
        bool complete = true;
        for (int k = 1; k < need; ++k, ++j) {
            const bool inRange = j < length && (k == 1 ? (data[j] >= low && data[j] <= high) : IsContinuation(data[j]));
            if (!inRange) {
                complete = false;
                break;
            }
            cp = (cp << 6) | (data[j] & 0x3F);
        }
        out += complete ? static_cast<wchar_t>(cp) : kReplacement;
        // On a break, j points at the byte that did not fit, which is then examined again as a
        // possible lead. E2 82 41 thus gives one U+FFFD followed by "A".
        i = j;
    }
    return out;
}

std::string WideToUtf8(const wchar_t* data, std::size_t length)
{
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i)
        AppendUtf8(out, static_cast<char32_t>(data[i]));
    return out;
}

std::string WideToCodeset(const wchar_t* data, std::size_t length, const char* codeset)
{
    std::string out;
    Converter(codeset, "WCHAR_T").Run(data, length, out, '?');
    return out;
}

std::wstring CodesetToWide(const char* data, std::size_t length, const char* codeset)
{
    std::wstring out;
    Converter("WCHAR_T", codeset).Run(data, length, out, kReplacement);
    return out;
}

std::string WideToAnsi(const wchar_t* data, std::size_t length)
{
    // The answer follows the process's current locale; a program that has not called setlocale is
    // in the "C" locale and gets UTF-8.
    const char* codeset = nl_langinfo(CODESET);
    if (IsUtf8Like(codeset))
        return WideToUtf8(data, length);
    return WideToCodeset(data, length, codeset);
}

std::wstring AnsiToWide(const char* data, std::size_t length)
{
    const char* codeset = nl_langinfo(CODESET);
    if (IsUtf8Like(codeset))
        return Utf8ToWide(reinterpret_cast<const unsigned char*>(data), length);
    return CodesetToWide(data, length, codeset);
}

std::string WidePathToNative(const std::wstring& path)
{
    for (wchar_t c : path) {
        const char32_t cp = static_cast<char32_t>(c);
        // Checked before encoding, because WideToUtf8 would put U+FFFD in its place and the path
        // would then name a different file.
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            throw std::invalid_argument("The path holds a character that cannot be written as UTF-8");
    }
    return WideToUtf8(path.data(), path.size());
}

std::wstring NativePathToWide(const std::string& path)
{
    return Utf8ToWide(reinterpret_cast<const unsigned char*>(path.data()), path.size());
}

std::wstring DecodeXmlFileText(const std::string& bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
        return Utf8ToWide(data + 3, bytes.size() - 3);
    if (bytes.size() >= 2) {
        const bool littleBom = data[0] == 0xFF && data[1] == 0xFE;
        const bool bigBom = data[0] == 0xFE && data[1] == 0xFF;
        if (littleBom || bigBom)
            return CodesetToWide(bytes.data() + 2, bytes.size() - 2, littleBom ? "UTF-16LE" : "UTF-16BE");
        // Without a mark, a leading "<" as 3C 00 means little-endian, and as 00 3C big-endian.
        if (data[0] == '<' && data[1] == 0)
            return CodesetToWide(bytes.data(), bytes.size(), "UTF-16LE");
        if (data[0] == 0 && data[1] == '<')
            return CodesetToWide(bytes.data(), bytes.size(), "UTF-16BE");
    }
    const std::string declared = DeclaredEncoding(bytes);
    // A declared UTF-8 or ASCII is not taken at its word: it falls through to the check of the
    // actual bytes.
    if (!declared.empty() && !IsUtf8Like(declared.c_str()) && IsKnownCodeset(declared))
        return CodesetToWide(bytes.data(), bytes.size(), declared.c_str());
    if (IsValidUtf8(bytes))
        return Utf8ToWide(data, bytes.size());
    // Read as unsigned bytes, so 0xE9 becomes U+00E9 and not a negative wchar_t.
    return std::wstring(data, data + bytes.size());
}

} // namespace Platform
} // namespace Korvane
