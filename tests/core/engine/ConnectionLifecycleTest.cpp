/*
 * Checks how a connection starts and ends: a second open, work without a handle, destruction with
 * or without flushing, closing when idle, and the memory that idle tunnels hold. Most tests build
 * a Single, open its connection with a RecordingSignal, call StartSetup and then compare the
 * signal's counters and the captured log lines. Tests that destroy the connection do it on the
 * proactor thread and wait for the closed event, which may come after the destructor returned. The
 * idle tests shorten a global time unit, so they have to restore it.
 */
#include "RelayFixture.h"

#include "engine/EngineTimings.h"

#include <Korvane/Exceptions.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

namespace KorvaneTest {
namespace {

using namespace Korvane;

// One connection on a socketpair, its peer and its signal.
struct Single
{
    // The connection takes the second handle of the pair and closes it in its destructor. The
    // first stays a plain descriptor that the fixture closes itself.
    Single() : address(new FakeAddress), signal(new RecordingSignal(tunnel))
    {
        const HandlePair pair = MakeSocketPair(SOCK_STREAM);
        peer = pair.first;
        connection.reset(new TestConnection(pair.second, address));
    }
    ~Single()
    {
        // The connection goes on the proactor thread, and RunOnProactor blocks until that is done,
        // so capturing this is fine. In a test that already destroyed the connection the reset
        // does nothing.
        tunnel.RunOnProactor([this] { connection.reset(); });
        ::close(peer);
    }
    const FakeAddress& Address() const { return static_cast<const FakeAddress&>(*address); }

    // Declared first so that it is destroyed last: the signal is built from the tunnel, and the
    // tunnel's destructor waits for outstanding data paths before it stops the proactor.
    FakeTunnel tunnel;
    SharedPtr<const EndpointAddress> address;
    SharedPtr<RecordingSignal> signal;
    std::unique_ptr<TestConnection> connection;
    int peer;
};

// Returns an empty string when nothing is thrown, so comparing with the expected text also fails
// if the exception is missing.
std::wstring ExceptionText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const LocalException& exception) {
        return exception.GetWhat();
    }
    return L"";
}

TEST(ConnectionOpen, SecondOpenSwapsTheSignalButNotTheReadingClass)
{
    LogCapture log;
    Single single;
    single.connection->Open(single.signal, Connection::MODE_READ_WRITE);
    SharedPtr<RecordingSignal> other(new RecordingSignal(single.tunnel));
    // MODE_READ after MODE_READ_WRITE still reads, so this open is accepted, logged and changes
    // the signal. MODE_WRITE below would change whether the connection reads, and it throws.
    single.connection->Open(other, Connection::MODE_READ);
    EXPECT_EQ(1u, log.Count("Connection " + std::to_string(single.connection->GetInstanceId()) + " already opened."));
    EXPECT_EQ(L"Could not open data transfer twice",
              ExceptionText([&] { single.connection->Open(other, Connection::MODE_WRITE); }));
    // Setup runs after the swap, so its completion must reach the second signal and not the first,
    // while the address counts it once.
    single.connection->StartSetup();
    EXPECT_EQ(0, single.signal->setupCompleted.load());
    EXPECT_EQ(1, other->setupCompleted.load());
    EXPECT_EQ(1, single.Address().completings.load());
}

// A connection without a handle is open for signalling only; empty byte ranges do nothing.
class NoHandleConnection : public TestConnection
{
public:
    explicit NoHandleConnection(SharedPtr<const EndpointAddress> address) : TestConnection(-1, address) {}
    IoHandleInfo GetIoHandle() override { return IoHandleInfo{-1, IoHandleInfo::TYPE_OTHER}; }
};

TEST(ConnectionOpen, WithoutHandleSignalsButCannotWrite)
{
    FakeTunnel tunnel;
    SharedPtr<const EndpointAddress> address(new FakeAddress);
    SharedPtr<RecordingSignal> signal(new RecordingSignal(tunnel));
    NoHandleConnection connection(address);
    connection.Open(signal, Connection::MODE_READ_WRITE);
    // The empty calls come before the real ones, so the zero block count shows that none of them
    // reached the signal, and none may throw despite the missing handle.
    connection.SendToTunnel("", 0);
    connection.SendToRemote("", 0);
    connection.WriteDirectly("", 0);
    EXPECT_EQ(0, signal->blocks.load());
    connection.SendToTunnel("abc", 3);
    EXPECT_EQ(1, signal->blocks.load());
    EXPECT_EQ(L"Could not send data in connection, which does not opened",
              ExceptionText([&] { connection.SendToRemote("abc", 3); }));
}

TEST(ConnectionDestruction, WithPendingWritesFlushesEverything)
{
    LogCapture log;
    Single single;
    // With a small receive buffer and a peer that does not read yet, 512 KiB cannot all fit into
    // the socket, so writes are still pending when the connection is destroyed.
    const int tiny = 4096;
    ::setsockopt(single.peer, SOL_SOCKET, SO_RCVBUF, &tiny, sizeof(tiny));
    single.connection->Open(single.signal, Connection::MODE_READ_WRITE);
    single.connection->StartSetup();
    const std::string data(512 * 1024, 'f');
    const std::string id = std::to_string(single.connection->GetInstanceId());
    // Queueing 512 blocks of 1024 bytes and destroying the connection happen in one posted
    // function, so the proactor's single thread cannot handle write completions in between.
    single.tunnel.RunOnProactor([&] {
        for (std::size_t offset = 0; offset < data.size(); offset += 1024)
            single.connection->SendToRemote(data.data() + offset, 1024);
        single.connection.reset();
    });
    // Reading starts after the connection object is gone, so what arrives here was flushed without
    // it.
    EXPECT_TRUE(ReadExactly(single.peer, data.size()) == data);
    EXPECT_EQ(1u, log.Count("Flushing connection " + id + " buffer..."));
    EXPECT_TRUE(WaitUntil([&] { return single.signal->closedEvents == 1; }));
    // The blocks were written after the destruction began, and the signal must not be told about
    // them any more.
    EXPECT_EQ(0, single.signal->sentBlocks.load());
}

TEST(ConnectionDestruction, ForceClosingDoesNotWait)
{
    LogCapture log;
    Single single;
    single.connection->Open(single.signal, Connection::MODE_READ_WRITE);
    single.connection->StartSetup();
    single.connection->SetForceClosingMode();
    single.tunnel.RunOnProactor([&] {
        single.connection->SendToRemote("abc", 3);
        single.connection.reset();
    });
    EXPECT_TRUE(WaitUntil([&] { return single.signal->closedEvents == 1; }));
    EXPECT_EQ(0u, log.Count("Flushing connection"));
}

// StartSetup is not called here, so the destructor meets an unfinished setup and the address has
// to count one cancel.
TEST(ConnectionDestruction, BeforeSetupFinishedCountsACancel)
{
    Single single;
    single.connection->Open(single.signal, Connection::MODE_READ_WRITE);
    single.tunnel.RunOnProactor([&] { single.connection.reset(); });
    EXPECT_TRUE(WaitUntil([&] { return single.signal->closedEvents == 1; }));
    EXPECT_EQ(1, single.Address().cancelings.load());
}

// Idle time-outs, with one time-out second shortened to 20 ms.
class IdleTimer : public ::testing::Test
{
protected:
    // The unit is global to the process. TearDown puts back a default EngineTimings so that later
    // tests do not run with 20 ms seconds.
    void SetUp() override { GetEngineTimings().idleTimeoutUnit = std::chrono::milliseconds(20); }
    void TearDown() override { GetEngineTimings() = EngineTimings(); }
    static void Pause(int units) { std::this_thread::sleep_for(units * std::chrono::milliseconds(20)); }
};

TEST_F(IdleTimer, TableOfCases)
{
    struct Case
    {
        const char* name;
        unsigned timeout;
        bool keep;
        bool closes;
    } const cases[] = {
        {"no time-out", 0, false, false},
        {"default keeps the connection", 2, true, false},
        {"false closes", 2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        Single single;
        single.connection->keepWhenIdle = c.keep;
        single.connection->ResetIdleTimeout(c.timeout);
        single.connection->Open(single.signal, Connection::MODE_READ_WRITE);
        single.connection->StartSetup();
        single.connection->StartReadRemote();
        // Ten units are 200 ms, five times the 40 ms that a time-out of 2 amounts to here, which
        // leaves room for a slow machine.
        Pause(10);
        EXPECT_EQ(c.closes ? 1 : 0, single.signal->closeEvents.load());
        EXPECT_EQ(c.closes ? 1u : 0u, log.Count("Closing connection " +
                                                  std::to_string(single.connection->GetInstanceId()) +
                                                  " by idle timeout..."));
    }
}

TEST_F(IdleTimer, StartsAfterSetupAndActivityPushesItBack)
{
    Single single;
    single.connection->keepWhenIdle = false;
    single.connection->ResetIdleTimeout(5);
    single.connection->Open(single.signal, Connection::MODE_READ_WRITE);
    // Waits 200 ms, twice the time-out of 5 units, yet nothing closes because setup has not been
    // started.
    Pause(10);
    EXPECT_EQ(0, single.signal->closeEvents.load());
    single.connection->StartSetup();
    single.connection->StartReadRemote();
    // Writes for about 300 ms, three times the 100 ms time-out, with gaps of about 20 ms. Without
    // the push-back the connection would close within this loop.
    for (int i = 0; i < 15; ++i) {
        WriteAll(single.peer, "x");
        Pause(1);
    }
    EXPECT_EQ(0, single.signal->closeEvents.load());
    // The writes have stopped, so the same timer now runs out and closes the connection.
    EXPECT_TRUE(single.signal->WaitForClose());
}

// Resident memory of a process, from /proc.
std::size_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0;
    std::size_t resident = 0;
    // The first two fields of statm are total and resident size, both counted in pages, hence the
    // multiplication by the page size.
    statm >> size >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// An idle tunnel holds one read block per connection, not its whole pool capacity.
TEST(ConnectionMemory, IdleTunnelsCostLessThan64KiBEach)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory is no measure";
#endif
    const std::size_t tunnels = 200;
    std::vector<std::unique_ptr<Relay>> relays;
    // Reserving before the first measurement keeps the vector from reallocating while the relays
    // are added.
    relays.reserve(tunnels);
    const std::size_t before = ResidentBytes();
    for (std::size_t i = 0; i < tunnels; ++i) {
        relays.emplace_back(new Relay(MakeSocketPair(SOCK_STREAM), MakeSocketPair(SOCK_STREAM)));
        relays.back()->Start();
    }
    const std::size_t after = ResidentBytes();
    // The limit is an average: 200 tunnels may add less than 12.5 MiB together.
    EXPECT_LT((after - before) / tunnels, 64u * 1024u);
}

} // namespace
} // namespace KorvaneTest
