/*
 * Checks that exceptions keep their class and text when cloned, assigned or carried out of a
 * thread, and that Error turns system codes into texts. A template does the cloning check for one
 * class and the bases named with it, reaching the clone only through a LocalException pointer, as
 * code that catches by base would.
 */
#include <Korvane/Error.h>
#include <Korvane/Exceptions.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <thread>

using namespace Korvane;

namespace {

// Clones keep the dynamic class: rethrown, they are caught as their own class and as every base.
template <typename E, typename... Bases>
void ExpectCloneKeepsClass(const wchar_t* text)
{
    UniquePtr<LocalException> clone;
    {
        // The original is gone when this block ends, so the text compared below has to be the
        // clone's own.
        E original(text);
        clone = original.Clone();
    }
    EXPECT_EQ(std::wstring(clone->GetWhat()), text);
    EXPECT_NE(dynamic_cast<E*>(clone.Get()), nullptr) << typeid(E).name();
    // The leading true keeps the array from being empty when no bases are given, as for
    // LocalException itself.
    const bool isEveryBase[] = {true, (dynamic_cast<Bases*>(clone.Get()) != nullptr)...};
    for (bool isBase : isEveryBase)
        EXPECT_TRUE(isBase) << typeid(E).name();
}

} // namespace

TEST(LocalException, ClonesKeepTheirClassAndOutliveTheSource)
{
    // Only the bases listed on a line are checked: ConnectionOpeningException, for one, is tried
    // against ConnectionException and not against LocalException.
    ExpectCloneKeepsClass<LocalException>(L"local");
    ExpectCloneKeepsClass<LogicalException, LocalException>(L"logical");
    ExpectCloneKeepsClass<NotFoundException, LogicalException, LocalException>(L"not found");
    ExpectCloneKeepsClass<ConnectionException, LocalException>(L"connection");
    ExpectCloneKeepsClass<ConnectionOpeningException, ConnectionException>(L"opening");
    ExpectCloneKeepsClass<SystemException, LocalException>(L"system");
    ExpectCloneKeepsClass<InsufficientMemoryException, SystemException>(L"memory");
    ExpectCloneKeepsClass<InvalidXmlException, LocalException>(L"xml");
    ExpectCloneKeepsClass<XmlDoesNotMatchException, InvalidXmlException>(L"schema");
    ExpectCloneKeepsClass<EndpointException, LocalException>(L"endpoint");
    ExpectCloneKeepsClass<InvalidLinkException, EndpointException>(L"link");
    ExpectCloneKeepsClass<EndpointAddressTypeMismatchException, EndpointException>(L"mismatch");
    ExpectCloneKeepsClass<EndpointHasNotMultiClientsTypeException, EndpointException>(L"single");
    ExpectCloneKeepsClass<DllException, LocalException>(L"dll");
}

TEST(LocalException, AssignmentCopiesTheTextAndSelfAssignmentKeepsIt)
{
    NotFoundException a(L"first");
    NotFoundException b(L"second");
    a = b;
    EXPECT_EQ(std::wstring(a.GetWhat()), L"second");
    // This compares the pointers, not the texts: equal addresses would mean that both objects
    // share one buffer.
    EXPECT_NE(a.GetWhat(), b.GetWhat()) << "each owns its copy";
    // An assignment that freed its own text before copying would lose it here.
    a = a;
    EXPECT_EQ(std::wstring(a.GetWhat()), L"second");
}

TEST(LocalException, ACloneCrossesAThreadAndIsRethrown)
{
    UniquePtr<LocalException> carried;
    // The join makes sure the clone is in place, and that the other thread no longer touches it,
    // before it is read.
    std::thread([&carried] {
        try {
            throw XmlDoesNotMatchException(L"bad rule set");
        } catch (const LocalException& e) {
            carried = e.Clone();
        }
    }).join();
    ASSERT_FALSE(carried.IsEmpty());
    EXPECT_NE(dynamic_cast<XmlDoesNotMatchException*>(carried.Get()), nullptr);
    EXPECT_EQ(std::wstring(carried->GetWhat()), L"bad rule set");
}

TEST(Error, GivesSystemTextsWithoutBreakingWords)
{
    struct Case
    {
        int code;
        bool isError;
        bool known;
        const wchar_t* text;
    };
    // The last two codes stand for numbers the system has no text for, one too large and one
    // negative. They still count as errors, but CheckError returns false and the text is the plain
    // "Unknown error" without the number.
    for (const Case& c : {Case{0, false, true, L"Success"}, Case{ENOENT, true, true, L"No such file or directory"},
                          Case{ECONNRESET, true, true, L"Connection reset by peer"},
                          Case{99999, true, false, L"Unknown error"}, Case{-5, true, false, L"Unknown error"}}) {
        const Error error(c.code);
        EXPECT_EQ(error.IsError(), c.isError) << c.code;
        EXPECT_EQ(error.CheckError(), c.known) << c.code;
        // The code is kept as given, even when it is unknown.
        EXPECT_EQ(error.GetErrorNo(), c.code);
        EXPECT_EQ(std::wstring(error.GetString().GetCStr()), c.text) << c.code;
    }
    EXPECT_TRUE(Error(-1).IsError());
}
