/*
 * Tests the life of a pipe listener's socket file and folder: when the file is created, replaced,
 * refused or deleted, and which folders are accepted. Most tests run in one thread, opening a
 * listener and then connecting to it or inspecting the file system directly. Expected failures are
 * compared as whole texts, including the system's error message and number. The folder comes from
 * environment variables, which some tests change midway.
 */
#include "PipeTestSupport.h"

#include <Korvane/Acceptor.h>
#include <Korvane/Connection.h>
#include <Korvane/Exceptions.h>

#include <cstring>
#include <functional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Korvane;
using namespace KorvaneTest;

namespace {

class PipeListener : public PipeTest
{
protected:
    std::string SocketPath(const std::string& fileName) const { return folder + "/" + fileName; }

    // Leaves a socket file behind as a listener that died would.
    void LeaveStaleSocketFile(const std::string& path) const
    {
        // bind creates the file and closing the socket does not remove it, so the path remains
        // with nobody listening behind it.
        const int handle = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copies at most one byte less than the field holds; the zeroed structure supplies the
        // terminator.
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        ASSERT_EQ(::bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ASSERT_EQ(::listen(handle, 1), 0);
        ::close(handle);
    }
};

// The same text is expected whether a live listener or a file that is no socket occupies the path.
const wchar_t* const IN_USE = L"Could not open pipe for listening: \"Address already in use (98)\".";

} // namespace

TEST_F(PipeListener, CreatesAnOwnerOnlyFolder)
{
    UniquePtr<Acceptor> acceptor = Listen(L"p");
    struct stat status;
    ASSERT_EQ(::lstat(folder.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    // The mask drops the file type bits, leaving only the permissions to compare.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"p_p"});
}

TEST_F(PipeListener, ReplacesAStaleSocketFile)
{
    UniquePtr<Acceptor>(Listen(L"stale"));  // makes the folder
    // The path is free again by now, because the temporary listener above removed its file on
    // destruction; bind would fail on an existing one.
    LeaveStaleSocketFile(SocketPath("p_stale"));
    UniquePtr<Acceptor> acceptor = Listen(L"stale");
    // The kernel completes the connection from the listener's queue, so connecting before Accept
    // does not block this single thread.
    const int client = ConnectRaw(SocketPath("p_stale"));
    UniquePtr<Connection> accepted = acceptor->Accept();
    EXPECT_GE(accepted->GetIoHandle().handle, 0);
    EXPECT_EQ(accepted->GetIoHandle().type, IoHandleInfo::TYPE_SOCKET);
    ::close(client);
}

TEST_F(PipeListener, RefusesASecondListenerAndKeepsTheFirst)
{
    UniquePtr<Acceptor> first = Listen(L"busy");
    // Letter case is ignored, so "BUSY" leads to the same p_busy file.
    EXPECT_EQ(FailureText([&] { Listen(L"BUSY"); }), IN_USE);
    // The refused listener left the live one's file alone.
    const int client = ConnectRaw(SocketPath("p_busy"));
    // The first listener must still be reachable through its file, not merely hold an open socket.
    EXPECT_TRUE(first->Accept());
    ::close(client);
}

TEST_F(PipeListener, LeavesFilesThatAreNotSocketsAlone)
{
    UniquePtr<Acceptor>(Listen(L"file"));
    // Puts an ordinary file at the path the listener would use; the folder already exists from the
    // short-lived listener above.
    std::FILE* file = std::fopen(SocketPath("p_file").c_str(), "w");
    std::fclose(file);
    EXPECT_EQ(FailureText([&] { Listen(L"file"); }), IN_USE);
    EXPECT_EQ(::access(SocketPath("p_file").c_str(), F_OK), 0);
}

TEST_F(PipeListener, DeletesOnlyItsOwnSocketFile)
{
    UniquePtr<Acceptor> first = Listen(L"own");
    first.Reset();
    EXPECT_EQ(::access(SocketPath("p_own").c_str(), F_OK), -1);

    // A listener whose file was replaced by another's leaves the new one in place.
    UniquePtr<Acceptor> replaced = Listen(L"own");
    // With the file gone the next Listen succeeds and creates a new one under the same name. The
    // older listener must then notice that the file is no longer its own, or its Reset would cut
    // off the newer one.
    ASSERT_EQ(::unlink(SocketPath("p_own").c_str()), 0);
    UniquePtr<Acceptor> current = Listen(L"own");
    replaced.Reset();
    EXPECT_EQ(::access(SocketPath("p_own").c_str(), F_OK), 0);
    EXPECT_NO_THROW(Connect(L"own"));
}

TEST_F(PipeListener, GivesTheConfiguredAddress)
{
    UniquePtr<Acceptor> acceptor = Listen(L"Named/Pipe");
    EXPECT_STREQ(acceptor->GetLocalAddress()->GetResourceIdentifier().GetCStr(), L"pipe://Named/Pipe");
    EXPECT_FALSE(acceptor->TryToAttach());
    EXPECT_EQ(acceptor->GetIoHandle().type, IoHandleInfo::TYPE_SOCKET);
}

TEST_F(PipeListener, ConnectingToAMissingPipeFails)
{
    const wchar_t* const missing = L"Could not open pipe: \"No such file or directory (2)\".";
    // A missing folder and a missing socket file in an existing folder have to give the same
    // error, so both are tried.
    EXPECT_EQ(FailureText([&] { Connect(L"nobody"); }), missing);  // no folder yet
    UniquePtr<Acceptor> other = Listen(L"other");
    EXPECT_EQ(FailureText([&] { Connect(L"nobody"); }), missing);
}

// A folder that another user could have prepared is refused by listeners and clients alike.
TEST_F(PipeListener, RefusesFoldersThatAreNotSafelyOurs)
{
    // prepare makes the folder at the given path, and error is the system text expected from both
    // Listen and Connect. The rows call chmod after mkdir because the process's umask can take
    // bits away from the mode given to mkdir.
    struct Row
    {
        const char* what;
        std::function<void(const std::string&)> prepare;
        const char* error;
    } rows[] = {
        {"symbolic link",
         [this](const std::string& path) {
             ::mkdir(root.Child("real").c_str(), 0700);
             ::symlink(root.Child("real").c_str(), path.c_str());
         },
         "Not a directory (20)"},
        {"regular file", [](const std::string& path) { std::fclose(std::fopen(path.c_str(), "w")); },
         "Not a directory (20)"},
        {"writable by all",
         [](const std::string& path) {
             ::mkdir(path.c_str(), 0700);
             ::chmod(path.c_str(), 0777);
         },
         "Operation not permitted (1)"},
        {"writable by the group",
         [](const std::string& path) {
             ::mkdir(path.c_str(), 0700);
             ::chmod(path.c_str(), 0770);
         },
         "Operation not permitted (1)"},
        {"another user's",
         [](const std::string& path) {
             ::mkdir(path.c_str(), 0700);
             // Without the right to change the owner the folder is removed again, which makes the
             // loop below skip the row.
             if (::chown(path.c_str(), 65534, 65534) != 0)
                 ::rmdir(path.c_str());
         },
         "Operation not permitted (1)"},
    };
    int index = 0;
    for (const Row& row : rows) {
        // Each row gets a path of its own, case0 to case4, so nothing left by one affects the
        // next.
        const std::string path = root.Child("case" + std::to_string(index++));
        ::setenv("KORVANE_PIPE_DIR", path.c_str(), 1);
        row.prepare(path);
        // access follows links, so the symbolic link row counts as present through its real
        // target.
        if (::access(path.c_str(), F_OK) != 0)
            continue;  // chown needs root
        const std::string error(row.error);
        // Widening character by character is enough because the error texts are plain ASCII.
        const std::wstring wideError(error.begin(), error.end());
        EXPECT_EQ(FailureText([&] { Listen(L"p"); }), L"Could not open pipe for listening: \"" + wideError + L"\".")
            << row.what;
        EXPECT_EQ(FailureText([&] { Connect(L"p"); }), L"Could not open pipe: \"" + wideError + L"\".") << row.what;
    }
}

// Without KORVANE_PIPE_DIR the folder is korvane-pipes under XDG_RUNTIME_DIR. TearDown does not
// clear the second variable, so the test does it itself.
TEST_F(PipeListener, FolderFollowsTheEnvironment)
{
    ::unsetenv("KORVANE_PIPE_DIR");
    ::setenv("XDG_RUNTIME_DIR", root.GetPath().c_str(), 1);
    UniquePtr<Acceptor> acceptor = Listen(L"p");
    EXPECT_EQ(::access(root.Child("korvane-pipes/p_p").c_str(), F_OK), 0);
    ::unsetenv("XDG_RUNTIME_DIR");
}
