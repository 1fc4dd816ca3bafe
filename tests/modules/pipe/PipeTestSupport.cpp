/*
 * Gives each pipe test a pipe folder of its own and short ways to listen, connect and look inside
 * it. SetUp points KORVANE_PIPE_DIR at a folder under the test's root, and Listen and Connect go
 * through the module's address object as a rule would. ConnectRaw bypasses the module with a plain
 * socket.
 */
#include "PipeTestSupport.h"

#include <Korvane/Acceptor.h>
#include <Korvane/Connection.h>
#include <Korvane/Mods/Pipe/ModuleExports.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace KorvaneTest {

using namespace Korvane;

void PipeTest::SetUp()
{
    // Only the path is set here; creating the folder is left to the first listener.
    folder = root.Child("pipes");
    ::setenv("KORVANE_PIPE_DIR", folder.c_str(), 1);
}

void PipeTest::TearDown()
{
    ::unsetenv("KORVANE_PIPE_DIR");
}

SharedPtr<const EndpointAddress> PipeTest::Address(const std::wstring& name)
{
    return SharedPtr<const EndpointAddress>(CreateEndpointAddress(nullptr, name.c_str()));
}

UniquePtr<Acceptor> PipeTest::Listen(const std::wstring& name)
{
    SharedPtr<const EndpointAddress> address = Address(name);
    return address->OpenForIncomingConnections(ruleEndpoint, address);
}

UniquePtr<Connection> PipeTest::Connect(const std::wstring& name)
{
    SharedPtr<const EndpointAddress> address = Address(name);
    return address->CreateRemoteConnection(ruleEndpoint, address);
}

int PipeTest::ConnectRaw(const std::string& path)
{
    const int handle = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    // On failure the descriptor is closed before the throw; on success the caller owns it and must
    // close it.
    if (::connect(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(handle);
        throw std::runtime_error("connect " + path);
    }
    return handle;
}

std::vector<std::string> PipeTest::FolderEntries() const
{
    std::vector<std::string> entries;
    // Throws when the folder does not exist, so a listener must have been opened before.
    for (const auto& entry : boost::filesystem::directory_iterator(folder))
        entries.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting makes the result comparable with a fixed list.
    std::sort(entries.begin(), entries.end());
    return entries;
}

} // namespace KorvaneTest
