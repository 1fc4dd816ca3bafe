#include "RelayFixture.h"

#include <gtest/gtest.h>

#include <boost/functional/hash.hpp>

#include <thread>

#include <sys/socket.h>
#include <unistd.h>

namespace KorvaneTest {
namespace {

using namespace Korvane;

struct PairKind
{
    const char* name;
    HandlePair (*make)();
};

HandlePair StreamSocketPair()
{
    return MakeSocketPair(SOCK_STREAM);
}

class RelayTransfer : public ::testing::TestWithParam<PairKind>
{
};

// Both directions at once through reads pending on both sides: nothing lost, reordered or corrupted.
TEST_P(RelayTransfer, EightMebibytesBothWaysArriveIntact)
{
    Relay relay(GetParam().make(), GetParam().make());
    relay.Start();
    const std::size_t size = 8 * 1024 * 1024 + 333;
    const std::string up = RandomBytes(size, 1);
    const std::string down = RandomBytes(size, 2);
    std::string receivedUp;
    std::string receivedDown;
    std::thread clientWriter([&] { WriteAll(relay.client, up); });
    std::thread serverWriter([&] { WriteAll(relay.server, down); });
    std::thread serverReader([&] { receivedUp = ReadExactly(relay.server, size); });
    receivedDown = ReadExactly(relay.client, size);
    clientWriter.join();
    serverWriter.join();
    serverReader.join();
    EXPECT_EQ(boost::hash_value(up), boost::hash_value(receivedUp));
    EXPECT_EQ(boost::hash_value(down), boost::hash_value(receivedDown));
    EXPECT_EQ(up.size(), receivedUp.size());
    EXPECT_EQ(down.size(), receivedDown.size());
}

// A request waits for its answer while both connections have a read pending (a per-descriptor
// serialising I/O layer deadlocks here).
TEST_P(RelayTransfer, PingPongCompletes)
{
    Relay relay(GetParam().make(), GetParam().make());
    relay.Start();
    for (int round = 0; round < 200; ++round) {
        const std::string request = "request " + std::to_string(round);
        WriteAll(relay.client, request);
        ASSERT_EQ(request, ReadExactly(relay.server, request.size()));
        const std::string answer = "answer " + std::to_string(round);
        WriteAll(relay.server, answer);
        ASSERT_EQ(answer, ReadExactly(relay.client, answer.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Handles, RelayTransfer,
                         ::testing::Values(PairKind{"SocketPair", &StreamSocketPair},
                                           PairKind{"LoopbackTcp", &MakeLoopbackTcpPair}),
                         [](const ::testing::TestParamInfo<PairKind>& info) { return info.param.name; });

// A tiny send buffer makes the writes partial and a slow reader fills the queue: reading is suspended
// once at 1024 queued blocks and resumed once below 512, and every byte arrives in order.
TEST(RelayFlowControl, SlowReaderSuspendsAndResumesOnceWithPartialWrites)
{
    LogCapture log;
    HandlePair serverPair = MakeSocketPair(SOCK_STREAM);
    const int tiny = 4096;
    ::setsockopt(serverPair.second, SOL_SOCKET, SO_SNDBUF, &tiny, sizeof(tiny));
    ::setsockopt(serverPair.first, SOL_SOCKET, SO_RCVBUF, &tiny, sizeof(tiny));
    Relay relay(MakeSocketPair(SOCK_STREAM), serverPair);
    relay.Start();
    const std::string data = RandomBytes(1300 * 1024, 3);
    std::thread writer([&] {
        for (std::size_t offset = 0; offset < data.size(); offset += 1024)
            WriteAll(relay.client, data.substr(offset, 1024));
    });
    ASSERT_TRUE(log.WaitFor("will be suspended."));
    const std::string received = ReadExactly(relay.server, data.size());
    writer.join();
    EXPECT_TRUE(received == data);
    EXPECT_EQ(1u, log.Count("Data queue memory size is 1048576 bytes, data read from connection " +
                            std::to_string(relay.a->GetInstanceId()) + " will be suspended."));
    EXPECT_EQ(1u, log.Count("Data queue memory size is 523264 bytes, data read from connection " +
                            std::to_string(relay.a->GetInstanceId()) + " will be resumed."));
}

// Bytes that wait in the socket are read many blocks at a time, yet the tunnel still gets them block by
// block, none over 1024 bytes: 64 KiB arrive as exactly 64 full blocks, in order.
TEST(RelayBlocks, WaitingBytesGoOnInFullBlocksOfAtMost1024Bytes)
{
    Relay relay(MakeSocketPair(SOCK_STREAM), MakeSocketPair(SOCK_STREAM));
    const std::string data = RandomBytes(64 * 1024, 4);
    WriteAll(relay.client, data);
    relay.Start();
    EXPECT_TRUE(ReadExactly(relay.server, data.size()) == data);
    EXPECT_EQ(64, relay.signalA->blocks.load());
}

// A second open in the middle of a read sends the read's remaining blocks to the new signal: the fifth
// block is the first of a read of four, whose other three follow the change.
TEST(RelayBlocks, ASignalChangedDuringAReadGetsTheReadsRemainingBlocks)
{
    Relay relay(MakeSocketPair(SOCK_STREAM), MakeSocketPair(SOCK_STREAM));
    SharedPtr<RecordingSignal> other(new RecordingSignal(relay.tunnel));
    other->target = relay.b.get();
    relay.signalA->onBlock = [&](int count) {
        if (count == 5)
            relay.a->Open(other, Connection::MODE_READ_WRITE);
    };
    const std::string data = RandomBytes(64 * 1024, 5);
    WriteAll(relay.client, data);
    relay.Start();
    EXPECT_TRUE(ReadExactly(relay.server, data.size()) == data);
    EXPECT_EQ(5, relay.signalA->blocks.load());
    EXPECT_EQ(59, other->blocks.load());
}

// A datagram goes through as one block, whatever its size.
TEST(RelayDatagrams, LargeDatagramsArriveWhole)
{
    Relay relay(MakeSocketPair(SOCK_DGRAM), MakeSocketPair(SOCK_DGRAM));
    relay.Start();
    for (std::size_t size : {std::size_t(1500), std::size_t(60000)}) {
        const std::string datagram = RandomBytes(size, static_cast<unsigned>(size));
        ASSERT_EQ(ssize_t(size), ::send(relay.client, datagram.data(), size, 0));
        std::string received(65536, '\0');
        const ssize_t got = ::recv(relay.server, &received[0], received.size(), 0);
        ASSERT_EQ(ssize_t(size), got);
        received.resize(static_cast<std::size_t>(got));
        EXPECT_TRUE(received == datagram);
    }
}

// A pseudo-terminal carries data, and its hang-up (EIO on the master) is a lost connection, not a
// system error.
TEST(RelayPseudoTerminal, CarriesDataAndHangUpClosesQuietly)
{
    LogCapture log;
    HandlePair terminal = MakePseudoTerminal();
    Relay relay(HandlePair{terminal.second, terminal.first}, MakeSocketPair(SOCK_STREAM));
    relay.Start();
    const std::string line = RandomBytes(4000, 4);
    WriteAll(relay.client, line);
    EXPECT_TRUE(ReadExactly(relay.server, line.size()) == line);
    WriteAll(relay.server, "answer");
    EXPECT_EQ("answer", ReadExactly(relay.client, 6));
    ::close(relay.client);
    relay.client = -1;
    ASSERT_TRUE(relay.signalA->WaitForClose());
    EXPECT_EQ(1u, log.Count("Read operation has been canceled for connection " +
                            std::to_string(relay.a->GetInstanceId()) + ", closing connection..."));
    EXPECT_EQ(0u, log.Count("System error"));
}

struct CloseCase
{
    const char* name;
    void (*closePeer)(int handle);
    const char* linePrefix;  // the debug line, around the connection id
    const char* lineSuffix;
};

void CloseGracefully(int handle)
{
    ::shutdown(handle, SHUT_WR);
}

void Reset(int handle)
{
    const linger abort{1, 0};
    ::setsockopt(handle, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
    ::close(handle);
}

class RelayRemoteClose : public ::testing::TestWithParam<CloseCase>
{
};

TEST_P(RelayRemoteClose, IsReportedWithItsLine)
{
    LogCapture log;
    Relay relay(MakeLoopbackTcpPair(), MakeSocketPair(SOCK_STREAM));
    relay.Start();
    WriteAll(relay.client, "x");
    ASSERT_EQ("x", ReadExactly(relay.server, 1));
    GetParam().closePeer(relay.client);
    if (std::string(GetParam().name) == "Reset")
        relay.client = -1;
    ASSERT_TRUE(relay.signalA->WaitForClose());
    EXPECT_EQ(1, relay.signalA->closeEvents.load());
    const std::string id = std::to_string(relay.a->GetInstanceId());
    EXPECT_EQ(1u, log.Count(GetParam().linePrefix + id + GetParam().lineSuffix));
    EXPECT_EQ(0u, log.Count("System error"));
}

INSTANTIATE_TEST_SUITE_P(
    Peers, RelayRemoteClose,
    ::testing::Values(CloseCase{"Graceful", &CloseGracefully, "Connection ", " closed by remote side."},
                      CloseCase{"Reset", &Reset, "Read operation has been canceled for connection ",
                                ", closing connection..."}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return info.param.name; });

// The write side of a split endpoint drops what it reads, yet still notices its peer going away.
TEST(RelayWriteMode, DropsDataAndReportsRemoteClose)
{
    Relay relay(MakeSocketPair(SOCK_STREAM), MakeSocketPair(SOCK_STREAM), Connection::MODE_WRITE);
    relay.Start();
    WriteAll(relay.server, "ignored");
    WriteAll(relay.client, "written");
    EXPECT_EQ("written", ReadExactly(relay.server, 7));
    EXPECT_EQ(0, relay.signalB->blocks.load());
    ::close(relay.server);
    relay.server = -1;
    ASSERT_TRUE(relay.signalB->WaitForClose());
}

} // namespace
} // namespace KorvaneTest
