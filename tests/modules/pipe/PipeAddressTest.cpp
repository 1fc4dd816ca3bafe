/*
 * Checks which pipe names are accepted and how a name becomes a socket file. Parsing is tested
 * through ParseOutcome, which turns success and failure into one comparable string. The other
 * tests open real listeners and look at the entries they leave in the pipe folder: one prefixed
 * entry per pipe, the same one whatever the letter case, and never a path leading out of the
 * folder.
 */
#include "PipeTestSupport.h"

#include <Korvane/Acceptor.h>
#include <Korvane/Connection.h>
#include <Korvane/Exceptions.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace Korvane;
using namespace KorvaneTest;

namespace {

class PipeAddress : public PipeTest
{
protected:
    // The identifier written back, or the failure text.
    static std::wstring ParseOutcome(const std::wstring& name)
    {
        try {
            // The text is copied into the returned std::wstring before the temporary address and
            // its identifier are destroyed.
            return Address(name)->GetResourceIdentifier().GetCStr();
        } catch (const InvalidLinkException& failure) {
            return std::wstring(L"failure: ") + failure.GetWhat();
        }
    }
};

std::wstring Refused(const std::wstring& name)
{
    return L"failure: Could not parse pipe resource identifier \"" + name + L"\".";
}

} // namespace

TEST_F(PipeAddress, ParsesNamesAndWritesThemBack)
{
    // Accepted names come back unchanged, with dots and slashes kept as written. Refused are a
    // backslash, a name of slashes alone, the empty name, letters outside ASCII, and 200
    // characters, which alone exceed the 107 bytes of a socket path.
    struct Row
    {
        std::wstring name;
        std::wstring outcome;
    } rows[] = {
        {L"a/b", L"pipe://a/b"},
        {L"my pipe 1", L"pipe://my pipe 1"},
        {L"a-b.c", L"pipe://a-b.c"},
        {L"MixedCase", L"pipe://MixedCase"},
        {L".", L"pipe://."},
        {L"..", L"pipe://.."},
        {L"a/../../b", L"pipe://a/../../b"},
        {L"price \u20ac", L"pipe://price \u20ac"},  // a symbol, not a letter
        {L"a\\b", Refused(L"a\\b")},
        {L"/", Refused(L"/")},
        {L"///", Refused(L"///")},
        {L"", Refused(L"")},
        {L"caf\u00e9", Refused(L"caf\u00e9")},
        {L"\u0416", Refused(L"\u0416")},
        {std::wstring(200, L'x'), Refused(std::wstring(200, L'x'))},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ParseOutcome(row.name), row.outcome) << row.name;
}

TEST_F(PipeAddress, CopiesKeepTheIdentifierAndTheKind)
{
    SharedPtr<const EndpointAddress> address = Address(L"a/b");
    UniquePtr<EndpointAddress> copy = address->Clone();
    EXPECT_STREQ(copy->GetResourceIdentifier().GetCStr(), L"pipe://a/b");
    EXPECT_TRUE(copy->IsHasMultiClientsType());
    EXPECT_FALSE(copy->IsReadyToRecreateLocalConnection());
    EXPECT_FALSE(copy->IsReadyToRecreateRemoteConnection());
}

// Whatever the name, its socket file is one plain entry of the pipe folder.
TEST_F(PipeAddress, HostileNamesStayInsideThePipeFolder)
{
    const std::wstring names[] = {L".", L"..", L"a/../../b", L"../x", L"/etc/passwd", L"a b\n\t%"};
    for (const std::wstring& name : names) {
        // The listener lives for one round and removes its socket file when destroyed. That is why
        // each round finds exactly one entry and the folder is empty after the loop.
        UniquePtr<Acceptor> acceptor = Listen(name);
        const std::vector<std::string> entries = FolderEntries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].find('/'), std::string::npos);
        EXPECT_EQ(entries[0].compare(0, 2, "p_"), 0) << entries[0];
        struct stat status;
        // lstat does not follow links, so the entry itself must be the socket.
        ASSERT_EQ(::lstat((folder + "/" + entries[0]).c_str(), &status), 0);
        EXPECT_TRUE(S_ISSOCK(status.st_mode));
    }
    // Nothing was made beside the folder.
    EXPECT_EQ(FolderEntries().size(), 0u);
    // Taken literally from the pipe folder, "a/../../b" and "../x" would lead to these two places
    // in its parent.
    EXPECT_EQ(::access(root.Child("b").c_str(), F_OK), -1);
    EXPECT_EQ(::access(root.Child("x").c_str(), F_OK), -1);
}

TEST_F(PipeAddress, NamesDifferingInCaseNameOnePipe)
{
    UniquePtr<Acceptor> acceptor = Listen(L"Service Pipe");
    EXPECT_NO_THROW(Connect(L"service PIPE"));
    EXPECT_EQ(FolderEntries().size(), 1u);
}

// The socket path may hold 107 bytes; a longer one is refused instead of being cut.
TEST_F(PipeAddress, SocketPathsUpToTheLimitAreAccepted)
{
    // What is left for the name after the folder and the "/p_" prefix: a folder path of 30 bytes
    // would leave 107 - 30 - 3 = 74 characters.
    const std::size_t room = 107 - folder.size() - std::string("/p_").size();
    const std::wstring longest(room, L'n');
    EXPECT_EQ(ParseOutcome(longest), L"pipe://" + longest);
    EXPECT_EQ(ParseOutcome(longest + L"n"), Refused(longest + L"n"));
    // Encoded characters count as their three-byte form.
    const std::wstring encoded = std::wstring(room - 3, L'n') + L".";
    // The dot takes three bytes, so room - 3 letters and one dot fill the path exactly, and a
    // second dot goes three bytes over.
    EXPECT_EQ(ParseOutcome(encoded), L"pipe://" + encoded);
    EXPECT_EQ(ParseOutcome(encoded + L"."), Refused(encoded + L"."));
    // Parsing alone does not show that the system takes a path this long, so the pipe is also
    // opened and connected to.
    UniquePtr<Acceptor> acceptor = Listen(longest);
    EXPECT_NO_THROW(Connect(longest));
}
