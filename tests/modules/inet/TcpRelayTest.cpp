/*
 * Relays an accepted TCP connection into an outgoing one and checks the data, the descriptors and
 * the closing. The fixture opens both connections, cross-wires them with recording signals, then
 * starts setup and reading, so each test begins with a running relay. Bytes written to client come
 * out at serverSide and the other way round. Release takes the relay down, from the destructor or
 * earlier from a test.
 */
#include "TcpTestSupport.h"

#include "CrossWire.h"
#include "EngineTestSupport.h"

#include <Korvane/Acceptor.h>

#include <gtest/gtest.h>

#include <boost/functional/hash.hpp>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <unistd.h>

using namespace Korvane;
using namespace KorvaneTest;

namespace {

// What a descriptor of this process refers to ("socket:[inode]"), empty when it is not open.
std::string TargetOf(const std::filesystem::path& descriptor)
{
    // The error_code overload keeps a descriptor that closes during the directory walk from
    // throwing; it just yields an empty target.
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(descriptor, error);
    return error ? std::string() : target.string();
}

// How many descriptors of this process refer to this target.
int DescriptorsOf(const std::string& target)
{
    int count = 0;
    // The walk itself holds a descriptor open, but that one refers to a directory and so never
    // counts for a socket target.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        count += TargetOf(entry.path()) == target ? 1 : 0;
    return count;
}

std::string TargetOf(int handle)
{
    return TargetOf("/proc/self/fd/" + std::to_string(handle));
}

// An accepted connection and an outgoing one relayed into each other the way a tunnel does, with plain
// sockets at both free ends.
class TcpRelay : public ::testing::Test
{
protected:
    // Members are initialised in the order of their declaration, and the steps depend on it: the
    // client connects before Accept, which fails at once when nothing is pending, and server must
    // be listening before the outgoing connection is made.
    TcpRelay()
        : input(TcpRuleEndpoint(L"127.0.0.1:0", true)),
          acceptor(AddressOf(input)->OpenForIncomingConnections(input, AddressOf(input))),
          client(ConnectToLoopback(LocalPort(acceptor->GetIoHandle().handle))),
          accepted(acceptor->Accept()),
          destination(TcpRuleEndpoint(L"127.0.0.1:" + std::to_wstring(server.Port()), false)),
          outgoing(AddressOf(destination)->CreateRemoteConnection(destination, AddressOf(destination))),
          serverSide(server.Accept()),
          acceptedSignal(new RecordingSignal(tunnel)),
          outgoingSignal(new RecordingSignal(tunnel))
    {
        // The wiring comes before any start, so that no event or data arrives without a receiver.
        // Setup is started on both connections before either begins to read.
        CrossWire(*accepted, acceptedSignal, *outgoing, outgoingSignal);
        for (Connection* connection : {accepted.Get(), outgoing.Get()})
            connection->StartSetup();
        for (Connection* connection : {accepted.Get(), outgoing.Get()})
            connection->StartReadRemote();
    }

    ~TcpRelay() override
    {
        // After a test that has already called Release this is a second call, so Release must
        // accept connections it has taken down before.
        Release(tunnel, *acceptedSignal, *outgoingSignal, accepted, outgoing);
        if (client >= 0)
            ::close(client);
        ::close(serverSide);
    }

    FakeTunnel tunnel;
    RuleEndpoint input;
    UniquePtr<Acceptor> acceptor;
    // Set to -1 once a test has closed it, which tells the destructor to leave it alone.
    int client;
    UniquePtr<Connection> accepted;
    LoopbackListener server;
    RuleEndpoint destination;
    UniquePtr<Connection> outgoing;
    int serverSide;
    SharedPtr<RecordingSignal> acceptedSignal;
    SharedPtr<RecordingSignal> outgoingSignal;
};

TEST_F(TcpRelay, MebibytesBothWaysArriveIntact)
{
    EXPECT_EQ(acceptedSignal->setupCompleted, 1);
    EXPECT_EQ(outgoingSignal->setupCompleted, 1);
    // The size is 4194381 bytes; the odd 77 make the last block a partial one.
    const std::size_t size = 4 * 1024 * 1024 + 77;
    const std::string up = RandomBytes(size, 3);
    const std::string down = RandomBytes(size, 4);
    std::string receivedUp;
    std::string receivedDown;
    // Both directions are written and read at the same time. Writing everything first would fill
    // the socket buffers and block for good, as nobody would be reading at the far ends.
    std::thread clientWriter([&] { WriteAll(client, up); });
    std::thread serverWriter([&] { WriteAll(serverSide, down); });
    std::thread serverReader([&] { receivedUp = ReadExactly(serverSide, size); });
    receivedDown = ReadExactly(client, size);
    clientWriter.join();
    serverWriter.join();
    serverReader.join();
    EXPECT_EQ(up.size(), receivedUp.size());
    EXPECT_EQ(down.size(), receivedDown.size());
    // Comparing hashes keeps a failure message short, where comparing the strings would print
    // megabytes.
    EXPECT_EQ(boost::hash_value(up), boost::hash_value(receivedUp));
    EXPECT_EQ(boost::hash_value(down), boost::hash_value(receivedDown));
}

// The engine's streams use each connection's own socket: two descriptors for the two sockets of the
// relay, not four; and each goes once the relay is gone.
TEST_F(TcpRelay, EachSocketIsHeldByOneDescriptorUntilTheRelayGoes)
{
    // The targets are read now because the handles are no longer available after Release; the
    // inode in the text still identifies each socket then.
    const std::string sockets[] = {TargetOf(accepted->GetIoHandle().handle), TargetOf(outgoing->GetIoHandle().handle)};
    for (const std::string& socket : sockets) {
        // Position 0 means the text starts with "socket:", which also rules out the empty target
        // of a closed descriptor.
        ASSERT_EQ(0u, socket.find("socket:")) << socket;
        EXPECT_EQ(1, DescriptorsOf(socket)) << socket;
    }
    WriteAll(client, "ping");
    EXPECT_EQ("ping", ReadExactly(serverSide, 4));
    Release(tunnel, *acceptedSignal, *outgoingSignal, accepted, outgoing);
    // The descriptors may close a little after Release returns, so the test polls. Both sockets
    // share one limit of ten seconds, and the check after the loop reports any descriptor still
    // open.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (const std::string& socket : sockets) {
        while (DescriptorsOf(socket) != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(0, DescriptorsOf(socket)) << socket;
    }
}

TEST_F(TcpRelay, ClientThatHangsUpClosesTheAcceptedConnection)
{
    ::close(client);
    // Its number may be reused by another descriptor, which the destructor would otherwise close.
    client = -1;
    EXPECT_TRUE(acceptedSignal->WaitForClose());
    EXPECT_EQ(outgoingSignal->closeEvents, 0);
}

} // namespace
