/*
 * Exercises Collection with wide strings: bounds checks, resizing, removal, copying, swapping and
 * the size limit. Two helpers build a collection from literals and compare one item by item, so
 * most tests change a collection and then state its whole content.
 */
#include <Korvane/Collection.h>
#include <Korvane/Exceptions.h>
#include <Korvane/String.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace Korvane;

namespace {

typedef Collection<WideString> Strings;

Strings Make(std::initializer_list<const wchar_t*> items)
{
    Strings strings;
    for (const wchar_t* item : items)
        strings.Append(WideString(item));
    return strings;
}

void ExpectItems(const Strings& strings, std::initializer_list<const wchar_t*> items)
{
    // The sizes are compared first because a shorter collection would throw in the loop below.
    ASSERT_EQ(strings.GetSize(), items.size());
    uint32_t i = 0;
    for (const wchar_t* item : items)
        EXPECT_EQ(strings[i++], WideString(item));
}

} // namespace

TEST(Collection, IndexOutOfBoundsThrowsTheLogicalText)
{
    Strings strings;
    try {
        strings[0];
        FAIL() << "no exception";
    } catch (const LogicalException& e) {
        EXPECT_EQ(std::wstring(e.GetWhat()),
                  L"Could not extract item from the collection (index is not in the array bound).");
    }
    strings = Make({L"a", L"b"});
    EXPECT_EQ(strings[1], WideString(L"b"));
    const Strings& constant = strings;
    EXPECT_THROW(constant[2], LogicalException);
    // With two items the index 2 is one past the end, for reading as well as for Remove.
    EXPECT_THROW(strings.Remove(2), LogicalException);
}

TEST(Collection, SetSizeShrinksAndGrowsWithDefaults)
{
    Strings strings = Make({L"a", L"b", L"c"});
    strings.SetSize(3);
    ExpectItems(strings, {L"a", L"b", L"c"});
    strings.SetSize(1);
    ExpectItems(strings, {L"a"});
    // The slots that held "b" and "c" must come back as empty strings, not with their old text.
    strings.SetSize(3);
    ExpectItems(strings, {L"a", L"", L""});
    strings.SetSize(0);
    EXPECT_EQ(strings.GetSize(), 0u);
}

TEST(Collection, RemoveKeepsTheOrderOfTheRest)
{
    Strings strings = Make({L"a", L"b", L"c"});
    strings.Remove(0);
    ExpectItems(strings, {L"b", L"c"});
    // The first removal moved "c" from index 2 to 1.
    strings.Remove(1);
    ExpectItems(strings, {L"b"});
}

TEST(Collection, CopiesAreDeepAndSwapExchanges)
{
    Strings source = Make({L"a", L"b"});
    Strings copy(source);
    copy[0] = L"changed";
    ExpectItems(source, {L"a", L"b"});
    Strings assigned;
    assigned = source;
    // Self-assignment must not drop the items before copying them.
    assigned = assigned;
    assigned[1] = L"x";
    ExpectItems(source, {L"a", L"b"});
    ExpectItems(assigned, {L"a", L"x"});

    // This address is looked for in the other collection after the swap, which proves that the
    // storage changed hands.
    const WideString* first = &source[0];
    source.Swap(copy);
    EXPECT_EQ(&copy[0], first) << "swap moves no element";
    ExpectItems(source, {L"changed", L"b"});
}

TEST(Collection, RefusesMoreThanTheThirtyBitLimit)
{
    // This is 2 to the power of 30, one more than thirty bits can hold.
    EXPECT_THROW(Strings(1073741824u), std::length_error);
    // The constructor's number reserves room and adds no items, so the size stays 0.
    Strings strings(16);
    EXPECT_EQ(strings.GetSize(), 0u);
    EXPECT_THROW(strings.Reserve(1073741824u), std::length_error);
    strings.Reserve(32);
    EXPECT_EQ(strings.GetSize(), 0u);
}
