/*
 * Pins the behaviour of the string class for wide, narrow and UTF-8 units, and of the conversions
 * between them. Expected results are mostly written out as literals, so a change of position
 * width, hash formula or escaping rule shows at once. Characters above ASCII are used where
 * signedness, multi-byte sequences or the locale matter.
 */
#include <Korvane/String.h>

#include <gtest/gtest.h>

#include <clocale>
#include <stdexcept>

using namespace Korvane;

TEST(BasicString, SubStrCountsZeroAsUpToTheEnd)
{
    const WideString abc(L"abc");
    struct Case
    {
        uint32_t start, count;
        const wchar_t* expected;
    };
    // A start equal to the length is allowed and gives an empty string, and a count past the end
    // is cut: start 0 with count 9 gives all of "abc".
    for (const Case& c : {Case{0, 0, L"abc"}, Case{1, 0, L"bc"}, Case{1, 1, L"b"}, Case{3, 5, L""}, Case{0, 9, L"abc"}}) {
        EXPECT_EQ(abc.SubStr(c.start, c.count), WideString(c.expected)) << c.start << "," << c.count;
        // Filled beforehand to show that the output is replaced, not appended to.
        WideString out(L"previous");
        abc.SubStr(out, c.start, c.count);
        EXPECT_EQ(out, WideString(c.expected));
    }
    // 4 lies beyond the length of 3, so even a count of zero throws.
    EXPECT_THROW(abc.SubStr(4, 0), std::out_of_range);
}

TEST(BasicString, FindUsesA32BitNotFoundPosition)
{
    EXPECT_EQ(WideString::GetNPos(), 4294967295u);
    EXPECT_EQ(AnsiString::GetNPos(), 4294967295u);
    const WideString empty;
    EXPECT_EQ(empty.Find(L'a'), 4294967295u);
    // An empty pattern is found at 0, even in an empty string.
    EXPECT_EQ(empty.Find(L""), 0u);
    const WideString text(L"abcabc");
    EXPECT_EQ(text.Find(L"ca"), 2u);
    EXPECT_EQ(text.Find(WideString(L"bc")), 1u);
    // The unit occurs at 2 and 5; the first position wins.
    EXPECT_EQ(text.Find(L'c'), 2u);
    EXPECT_EQ(text.Find(L"x"), WideString::GetNPos());
}

TEST(BasicString, OrdersUnitsAsUnsignedValues)
{
    EXPECT_LT(WideString(L"ab"), WideString(L"abc"));
    EXPECT_GT(WideString(L"\u00E9"), WideString(L"z"));
    // As a signed char this is -23 and would sort before 'z' (122); compared as unsigned it is 233
    // and sorts after.
    const char e[] = {static_cast<char>(0xE9), 0};
    EXPECT_GT(AnsiString(e), AnsiString("z"));
    const unsigned char u[] = {0xE9, 0};
    const unsigned char z[] = {'z', 0};
    EXPECT_GT(Utf8String(u), Utf8String(z));
    EXPECT_LE(WideString(L"a"), WideString(L"a"));
    EXPECT_GE(WideString(L"b"), WideString(L"a"));
    EXPECT_NE(WideString(L"a"), WideString(L"b"));
}

TEST(BasicString, UrlEncodingKeepsOnlyUnreservedUnits)
{
    const WideString source(L"a b~c");
    // A space becomes a plus sign, and the tilde is escaped with upper-case digits.
    EXPECT_EQ(source.EncodeUrlClone(), WideString(L"a+b%7Ec"));
    EXPECT_EQ(source, WideString(L"a b~c"));
    EXPECT_EQ(WideString(L"AZaz09-._").EncodeUrlClone(), WideString(L"AZaz09-._"));
    EXPECT_EQ(WideString(L"?&=%/").EncodeUrlClone(), WideString(L"%3F%26%3D%25%2F"));
    // Each UTF-8 byte is escaped on its own: 195 is C3 and 169 is A9.
    const unsigned char bytes[] = {195, 169, 0};
    const unsigned char expected[] = {'%', 'C', '3', '%', 'A', '9', 0};
    EXPECT_EQ(Utf8String(bytes).EncodeUrlClone(), Utf8String(expected));
    // A unit above 0xFF cannot be two hex digits: it stays as it is.
    EXPECT_EQ(WideString(L"\u20AC").EncodeUrlClone(), WideString(L"\u20AC"));

    WideString inPlace(L"x y");
    inPlace.EncodeUrl();
    EXPECT_EQ(inPlace, WideString(L"x+y"));
}

TEST(BasicString, HashFollowsTheBoostCombination)
{
    EXPECT_EQ(WideString(L"").GetHash(), 0u);
    // ASCII text hashes alike in all three string types, since its units have the same values.
    EXPECT_EQ(WideString(L"abc").GetHash(), 4216411921u);
    EXPECT_EQ(AnsiString("abc").GetHash(), 4216411921u);
    const unsigned char abc[] = {'a', 'b', 'c', 0};
    EXPECT_EQ(Utf8String(abc).GetHash(), 4216411921u);
    // From a zero hash, one unit adds its value to the constant 2654435769: 233 gives 2654436002.
    EXPECT_EQ(WideString(L"\u00E9").GetHash(), 2654436002u);
    const unsigned char e[] = {233, 0};
    EXPECT_EQ(Utf8String(e).GetHash(), 2654436002u);
    const char signedE[] = {static_cast<char>(233), 0};
    // The narrow unit enters the hash with its sign, so -23 gives 2654435746. Hashing differs here
    // from ordering, which treats units as unsigned.
    EXPECT_EQ(AnsiString(signedE).GetHash(), 2654435746u);
}

TEST(BasicString, CopiesAreDeepAndAssignmentsReplace)
{
    WideString source(L"abc");
    WideString copy(source);
    copy[0] = L'x';
    copy += L'd';
    copy += L"ef";
    copy += WideString(L"g");
    EXPECT_EQ(source, WideString(L"abc"));
    EXPECT_EQ(copy, WideString(L"xbcdefg"));
    // Reading at the length is allowed and gives the terminator.
    EXPECT_EQ(source[source.GetLength()], L'\0');

    copy = L'z';
    EXPECT_EQ(copy, WideString(L"z"));
    copy = source;
    // Assigning a string to itself must keep its text.
    copy = copy;
    EXPECT_EQ(copy, source);
    copy.Assign(L"new");
    EXPECT_EQ(copy.GetLength(), 3u);
    copy.Clear();
    EXPECT_TRUE(copy.IsEmpty());

    WideString other(L"other");
    source.Swap(other);
    EXPECT_EQ(source, WideString(L"other"));
    EXPECT_EQ(other, WideString(L"abc"));
    // The object may hold no more than one pointer, so a new data member would break the build
    // here.
    static_assert(sizeof(WideString) == sizeof(void*), "one pointer wide");
}

TEST(ConvertString, EmptySourceEmptiesTheOutput)
{
    Utf8String utf8(reinterpret_cast<const unsigned char*>("held"));
    ConvertString(WideString(), utf8);
    EXPECT_TRUE(utf8.IsEmpty());
    WideString wide(L"held");
    ConvertString(AnsiString(), wide);
    EXPECT_TRUE(wide.IsEmpty());
    AnsiString ansi("held");
    ConvertString(Utf8String(), ansi);
    EXPECT_TRUE(ansi.IsEmpty());
}

TEST(ConvertString, RoundTripsThroughUtf8AndReplacesBrokenInput)
{
    const WideString text(L"\u00E9\u20AC\U0001F600");
    Utf8String bytes;
    WideString back;
    EXPECT_EQ(ConvertString(ConvertString(text, bytes), back), text);
    // The three characters take 2 + 3 + 4 bytes.
    EXPECT_EQ(bytes.GetLength(), 9u);

    // 0xC3 lacks its second byte, so it becomes one replacement character while the '(' after it
    // is kept. The lone 0x80 gives another, and the cut-off pair 0xF0 0x9F gives one for both
    // bytes.
    const unsigned char broken[] = {0xC3, 0x28, 0x80, 0xF0, 0x9F, 0};
    ConvertString(Utf8String(broken), back);
    EXPECT_EQ(back, WideString(L"\uFFFD(\uFFFD\uFFFD"));
}

TEST(ConvertString, AnsiFollowsTheLocaleCharacterSet)
{
    // The test programs run in the user's locale; under C or a UTF-8 locale the ANSI set is UTF-8.
    const WideString text(L"caf\u00E9");
    AnsiString ansi;
    WideString back;
    ConvertString(text, ansi);
    // The round trip works only if the locale's character set contains the accented letter.
    EXPECT_EQ(ConvertString(ansi, back), text);

    Utf8String utf8;
    ConvertString(ansi, utf8);
    AnsiString again;
    EXPECT_EQ(ConvertString(utf8, again), ansi);

    // The one-argument form must treat a literal and a string object alike.
    EXPECT_EQ(ConvertString(L"x\u00E9"), ConvertString(WideString(L"x\u00E9")));
    EXPECT_EQ(ConvertString("plain"), WideString(L"plain"));
}
