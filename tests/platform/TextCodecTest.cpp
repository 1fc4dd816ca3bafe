/*
 * Pins down the conversions between wide text and bytes: UTF-8, named character sets, native paths
 * and XML files whose encoding has to be found out. What happens to unusable input depends on the
 * purpose. The codecs put a substitute in its place, whereas path conversion throws. An unknown
 * character set throws when asked for directly, but is passed over when an XML file declares it.
 */
#include <Korvane/Platform/TextCodec.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace Korvane::Platform;

namespace {

std::wstring Decode(const std::vector<unsigned char>& bytes)
{
    return Utf8ToWide(bytes.data(), bytes.size());
}

std::string Encode(const std::wstring& text)
{
    return WideToUtf8(text.data(), text.size());
}

} // namespace

TEST(Utf8Codec, DecodesWellFormedAndReplacesBrokenSequences)
{
    struct Case
    {
        std::vector<unsigned char> bytes;
        std::wstring text;
    };
    // A truncated sequence gives one U+FFFD for its valid beginning, and the byte that broke it is
    // read anew: E2 82 'x' becomes U+FFFD and 'x'. Where the second byte can never follow the
    // first, as in ED A0 80, each byte is replaced on its own.
    const std::vector<Case> cases = {
        {{'a', 'b'}, L"ab"},
        {{0xC3, 0xA9}, L"\u00E9"},
        {{0xE2, 0x82, 0xAC}, L"\u20AC"},
        {{0xF0, 0x9F, 0x98, 0x80}, L"\U0001F600"},
        {{0xC3, 0x28}, L"\uFFFD("},
        {{0x80}, L"\uFFFD"},
        {{0xF0, 0x9F}, L"\uFFFD"},
        {{0xC0, 0xAF}, L"\uFFFD\uFFFD"},             // overlong '/' never decodes to a slash
        {{0xED, 0xA0, 0x80}, L"\uFFFD\uFFFD\uFFFD"}, // encoded surrogate
        {{0xF4, 0x90, 0x80, 0x80}, L"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {{0xE2, 0x82, 'x'}, L"\uFFFDx"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Decode(c.bytes), c.text) << "case of " << c.bytes.size() << " bytes";
}

TEST(Utf8Codec, EncodesCodePointsAndReplacesWhatUtf8CannotCarry)
{
    EXPECT_EQ(Encode(L"\u00E9\u20AC\U0001F600"), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    // A lone surrogate and the value just past U+10FFFF. Each becomes EF BF BD, which is U+FFFD in
    // UTF-8.
    const std::wstring invalid = {static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000)};
    EXPECT_EQ(Encode(invalid), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf8Codec, RoundTripsEveryPlane)
{
    // Covers lengths of one to four bytes and their edges: U+0800 is the first three-byte code
    // point, U+FFFF the last, U+10000 the first with four bytes and U+10FFFF the last of all.
    const std::wstring text = L"A\u00E9\u0800\uFFFF\U00010000\U0010FFFF";
    const std::string bytes = Encode(text);
    EXPECT_EQ(Decode(std::vector<unsigned char>(bytes.begin(), bytes.end())), text);
}

TEST(CodesetConversion, SubstitutesWhatTheCharacterSetLacks)
{
    const std::wstring text = L"a\u00E9\u20ACb";
    // ISO-8859-1 has E9 for the accented letter but no euro sign, which becomes a single question
    // mark.
    EXPECT_EQ(WideToCodeset(text.data(), text.size(), "ISO-8859-1"), "a\xE9?b");
    const std::string latin = "x\xE9y";
    EXPECT_EQ(CodesetToWide(latin.data(), latin.size(), "ISO-8859-1"), L"x\u00E9y");
}

TEST(CodesetConversion, ReplacesUndecodableBytes)
{
    const std::string broken = "a\xC3(b";
    EXPECT_EQ(CodesetToWide(broken.data(), broken.size(), "UTF-8"), L"a\uFFFD(b");
}

TEST(CodesetConversion, UnknownCharacterSetThrows)
{
    const std::wstring text = L"a";
    EXPECT_THROW(WideToCodeset(text.data(), text.size(), "NO-SUCH-SET"), std::runtime_error);
}

TEST(PathConversion, RefusesRatherThanSubstitutes)
{
    EXPECT_EQ(WidePathToNative(L"/tmp/\u00E9"), "/tmp/\xC3\xA9");
    // A substituted character would name a different file, so a lone surrogate is refused.
    EXPECT_THROW(WidePathToNative(std::wstring(L"/tmp/") + static_cast<wchar_t>(0xDC00)), std::invalid_argument);
    EXPECT_EQ(NativePathToWide("/tmp/\xC3\xA9"), L"/tmp/\u00E9");
}

// Files of earlier versions carry no record of their encoding; each rule is tried in order.
TEST(DecodeXmlFileText, TakesTheFirstRuleThatApplies)
{
    // Byte 80 is the euro sign in windows-1252 but a control character in ISO-8859-1, so this row
    // shows that the declared set is really used.
    const std::string declared1252 = "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\x80\xfc</a>";
    // The UTF-16 rows pass an explicit length because their bytes include NULs, at which a string
    // built from a plain literal would end. A byte-order mark is consumed, while an XML
    // declaration stays in the text even if it proved wrong.
    struct Row
    {
        const char* name;
        std::string bytes;
        std::wstring text;
    } rows[] = {
        {"UTF-8 byte-order mark", "\xef\xbb\xbf<a>M\xc3\xbcller</a>", L"<a>M\u00fcller</a>"},
        {"UTF-8", "<a>M\xc3\xbcller</a>", L"<a>M\u00fcller</a>"},
        {"declared windows-1252", declared1252,
         L"<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\u20ac\u00fc</a>"},
        {"declared UTF-8 but not", "<?xml version='1.0' encoding='UTF-8'?><a>\xe9</a>",
         L"<?xml version='1.0' encoding='UTF-8'?><a>\u00e9</a>"},
        {"undeclared single byte", "<a>\xe9</a>", L"<a>\u00e9</a>"},
        {"unknown declared set", "<?xml version=\"1.0\" encoding=\"no-such-set\"?><a>\xe9</a>",
         L"<?xml version=\"1.0\" encoding=\"no-such-set\"?><a>\u00e9</a>"},
        {"UTF-16LE mark", std::string("\xff\xfe<\0a\0>\0\xfc\0", 10), L"<a>\u00fc"},
        {"UTF-16BE mark", std::string("\xfe\xff\0<\0a\0>\0\xfc", 10), L"<a>\u00fc"},
        {"UTF-16LE without mark", std::string("<\0a\0/\0>\0", 8), L"<a/>"},
        {"UTF-16BE without mark", std::string("\0<\0a\0/\0>", 8), L"<a/>"},
        {"empty", "", L""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.text, DecodeXmlFileText(row.bytes)) << row.name;
}
