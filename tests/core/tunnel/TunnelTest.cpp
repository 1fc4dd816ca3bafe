/*
 * Runs a worker against scripted endpoints and checks how it opens, relays, switches and closes
 * tunnels. A test scripts what each destination connection will do, hands over one end of a socket
 * pair as the incoming connection, and keeps the other ends to play client and destination. The
 * engine works on its own threads, so results are polled for or awaited in the captured log before
 * they are checked. Steps are queued before the hand-over, because a connection that finds no step
 * is refused. Connects that block share one process-wide gate, which the fixture shuts at the
 * start and opens at the end.
 */
#include "TunnelTestSupport.h"

#include "../engine/EngineTestSupport.h"
#include "../worker/WorkerTestSupport.h"

#include "engine/EngineTimings.h"
#include "engine/Tunnel.h"
#include "engine/worker/WorkerImplementation.h"

#include <Korvane/Testing/ModuleBindings.h>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using namespace Korvane;
using namespace KorvaneTest;

namespace {

class TunnelTest : public ::testing::Test
{
protected:
    // The gate outlives a test and the previous one left it open; without the reset a BLOCK step
    // would not wait.
    TunnelTest() { ScriptedAddress::ResetBlocking(); }
    // The destructor body runs before the members are destroyed, so a connect still blocked is let
    // go before the worker is torn down.
    ~TunnelTest() override { ScriptedAddress::Release(); }

    ServerWorker::Implementation& Engine() { return worker->GetImplementation(); }

    // Hands a new incoming connection over its own socket pair to the pool; returns the client's end.
    int Accept(ScriptedRule& rule, const std::wstring& remote = L"")
    {
        // The connection owns the second descriptor and closes it; the first is the caller's to
        // close.
        const HandlePair pair = MakeSocketPair(SOCK_STREAM);
        Engine().HandOverConnection(rule.info, UniquePtr<Connection>(new PeerConnection(
                                                   rule.InputEndpoint(), rule.InputAddress(), pair.second, false, remote)));
        return pair.first;
    }

    // Null when the table holds no tunnel or more than one. The lock covers only the lookup; the
    // returned pointer then keeps the tunnel alive by itself, even if the engine drops it from the
    // table.
    std::shared_ptr<Tunnel> OnlyTunnel()
    {
        std::shared_lock<std::shared_mutex> lock(Engine().tunnelLock);
        return Engine().tunnelTable.size() == 1 ? Engine().tunnelTable.begin()->tunnel : nullptr;
    }

    unsigned PoolThreads() { return Engine().openingPool.GetThreadCount(); }

    // Members are destroyed in reverse order, so the worker goes first, while the services and the
    // log capture still exist.
    FakeServices services;
    LogCapture log;
    std::unique_ptr<ServerWorker> worker{new ServerWorker(Server())};
};

// Reads until the peer closes; true when it did within the bound.
bool SeesEndOfFile(int handle)
{
    // A result of 0 is the peer's orderly close. An empty but open socket gives -1 and is polled
    // again; bytes still queued are read and dropped one per poll, so call this only when they no
    // longer matter.
    return WaitUntil([handle] {
        char byte;
        return ::recv(handle, &byte, 1, MSG_DONTWAIT) == 0;
    });
}

// One row of the failover table: a scripted outcome per destination, in order, and what the log
// and the tunnel must show afterwards. An empty expectedLine skips that check.
struct FailoverCase
{
    std::vector<Outcome> destinations;
    std::string expectedLine;  // %1% is the tunnel identifier
    int tryNextLines;
    int destinationIndex;      // -1: no tunnel
};

class DestinationFailover : public TunnelTest, public ::testing::WithParamInterface<FailoverCase>
{
};

TEST_P(DestinationFailover, MovesOnExactlyAsLogged)
{
    const FailoverCase& scenario = GetParam();
    ScriptedRule rule(int(scenario.destinations.size()));
    std::vector<int> peers;
    // Each destination gets a single step, so a second attempt at the same one would find its
    // script empty and be refused.
    for (std::size_t i = 0; i < scenario.destinations.size(); ++i) {
        const HandlePair pair = MakeSocketPair(SOCK_STREAM);
        peers.push_back(pair.first);
        rule.Destination(int(i)).Add(scenario.destinations[i], pair.second);
    }
    const int client = Accept(rule);
    // Without a tunnel there is nothing to poll for, so the failure line marks the end of the
    // attempt; the client must then see its connection closed.
    if (scenario.destinationIndex < 0) {
        ASSERT_TRUE(log.WaitFor("Could not open tunnel: "));
        EXPECT_TRUE(SeesEndOfFile(client));
        EXPECT_EQ(0u, worker->GetTunnelsNumber());
    } else {
        ASSERT_TRUE(WaitUntil([&] { return OnlyTunnel() != nullptr; }));
        EXPECT_EQ(unsigned(scenario.destinationIndex), OnlyTunnel()->GetDestinationIndex());
    }
    EXPECT_EQ(std::size_t(scenario.tryNextLines), log.Count("will try next endpoint..."));
    if (!scenario.expectedLine.empty()) {
        EXPECT_EQ(1u, log.Count(scenario.expectedLine));
    }
    ::close(client);
    for (int peer : peers)
        ::close(peer);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DestinationFailover,
    ::testing::Values(
        FailoverCase{{Outcome::REFUSE, Outcome::CONNECT},
                     "to the out://0 is failed with the error \"refused\", will try next endpoint...", 1, 1},
        FailoverCase{{Outcome::REFUSE},
                     "Could not open tunnel: Opening new outcoming  connection for tunnel ", 0, -1},
        FailoverCase{{Outcome::REFUSE}, "to the out://0 is failed with the error \"refused\".", 0, -1},
        FailoverCase{{}, " - destination list is empty.", 0, -1}));

TEST_F(TunnelTest, RelaysBothWaysAndLogsCreationAndClosing)
{
    ScriptedRule rule(1);
    const HandlePair destination = MakeSocketPair(SOCK_STREAM);
    rule.Destination(0).Add(Outcome::CONNECT, destination.second);
    const int client = Accept(rule);
    ASSERT_TRUE(WaitUntil([&] { return OnlyTunnel() != nullptr; }));
    // Both identifiers are read while the tunnel is open, since the table no longer offers it
    // after the close.
    const std::string id = std::to_string(OnlyTunnel()->GetId());
    const std::string in = std::to_string(OnlyTunnel()->GetIncomingRead()->GetInstanceId());
    const std::vector<std::string> created = [&] {
        std::vector<std::string> lines;
        for (const std::string& line : log.Lines())
            if (line.find("Created tunnel") != std::string::npos)
                lines.push_back(line);
        return lines;
    }();
    ASSERT_EQ(1u, created.size());
    // With tunnel 5 and incoming connection 9 the line would start: Created tunnel "Relay":
    // 5/9RW/.
    const std::string prefix = "Created tunnel \"Relay\": " + id + "/" + in + "RW/";
    EXPECT_NE(std::string::npos, created[0].find(prefix)) << created[0];
    EXPECT_NE(std::string::npos, created[0].find("RW - in://entrance -> out://0")) << created[0];

    std::string payload(200000, '\0');
    // The second term keeps the pattern from repeating every 256 bytes: byte 0 is 0, while byte
    // 256 is 1792 + 1, which is 1 modulo 256. A lost or repeated block therefore shows up in the
    // comparison.
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = char(i * 7 + i / 251);
    // The payload may exceed what the sockets buffer, so it is written on one thread while this
    // one reads; doing both in turn here could block for good.
    std::thread writer([&] { WriteAll(client, payload); });
    EXPECT_EQ(payload, ReadExactly(destination.first, payload.size()));
    writer.join();
    WriteAll(destination.first, "answer");
    EXPECT_EQ("answer", ReadExactly(client, 6));

    ::close(client);
    // Closing the client's end is what ends the tunnel; the destination must then see its own side
    // closed too.
    EXPECT_TRUE(log.WaitFor("Closed tunnel " + id + "."));
    EXPECT_EQ(0u, worker->GetTunnelsNumber());
    EXPECT_TRUE(SeesEndOfFile(destination.first));
    ::close(destination.first);
}

TEST_F(TunnelTest, CreationLineNamesThePeerThenTheEntrance)
{
    ScriptedRule rule(1);
    const HandlePair destination = MakeSocketPair(SOCK_STREAM);
    rule.Destination(0).Add(Outcome::CONNECT, destination.second);
    // With a remote given, the connection reports a peer address, and the log line starts with it;
    // without one, as in the test above, the line starts at the entrance.
    const int client = Accept(rule, L"tcp://192.0.2.7:4000");
    ASSERT_TRUE(log.WaitFor("Created tunnel"));
    EXPECT_EQ(1u, log.Count("RW - tcp://192.0.2.7:4000 -> in://entrance -> out://0"));
    ::close(client);
    ::close(destination.first);
}

TEST_F(TunnelTest, SwitchAfterCancelledSetupKeepsTheIncomingSide)
{
    ScriptedRule rule(2);
    const HandlePair first = MakeSocketPair(SOCK_STREAM);
    const HandlePair second = MakeSocketPair(SOCK_STREAM);
    // Unlike REFUSE, this yields a connection object, and the failure comes only when it is set
    // up.
    rule.Destination(0).Add(Outcome::CANCEL_SETUP, first.second);
    rule.Destination(1).Add(Outcome::CONNECT, second.second);
    const int client = Accept(rule);
    ASSERT_TRUE(log.WaitFor("Started reading data for tunnel"));
    ASSERT_NE(nullptr, OnlyTunnel());
    EXPECT_EQ(1u, OnlyTunnel()->GetDestinationIndex());
    EXPECT_EQ(1u, log.Count("Trying next destination endpoint for tunnel "));
    // The incoming connection was set up once and stays open through the switch.
    EXPECT_EQ(1, rule.Input().GetCompletings());
    // The client never reconnects, so its bytes reaching the second destination show that the
    // original incoming connection was carried over.
    WriteAll(client, "after switch");
    EXPECT_EQ("after switch", ReadExactly(second.first, 12));
    ::close(client);
    ::close(first.first);
    ::close(second.first);
}

// Answers by the first byte of a block: 'S' skips it, 'C' closes the tunnel, anything else passes.
class AnsweringListener : public PreListener
{
public:
    DataTransferCommand OnNewMessageBlock(MessageBlock& block) override
    {
        // An empty block has no first byte to look at; the zero stands in for it and lets the
        // block pass.
        const char first = block.GetUnreadDataSize() == 0 ? '\0' : block.GetData()[0];
        return first == 'S' ? DATA_TRANSFER_COMMAND_SKIP : first == 'C' ? DATA_TRANSFER_COMMAND_CLOSE : DATA_TRANSFER_COMMAND_SEND;
    }
};

SharedPtr<PreListener> CreateAnsweringListener(Singletons::ServerPolicy&, const RuleEndpoint::ListenerInfo&,
                                               const TunnelRule&, const Connection&, const Connection&)
{
    return SharedPtr<PreListener>(new AnsweringListener());
}

TEST_F(TunnelTest, ListenerAnswersSkipAndClose)
{
    // The name must match the one given to the rule below, which puts it on each destination
    // endpoint.
    Testing::BindPreListenerFactory(L"Answering", &CreateAnsweringListener);
    ScriptedRule rule(1, L"Answering");
    const HandlePair destination = MakeSocketPair(SOCK_STREAM);
    rule.Destination(0).Add(Outcome::CONNECT, destination.second);
    const int client = Accept(rule);
    ASSERT_TRUE(log.WaitFor("Started reading data for tunnel"));
    const std::string id = std::to_string(OnlyTunnel()->GetId());

    WriteAll(client, "Skipped");
    // Apart in time, so that the skipped bytes cannot share a block with the next ones.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The lower-case first letter makes this block pass. Had the earlier one not been skipped, the
    // four bytes read next would be "Skip".
    WriteAll(client, "kept");
    EXPECT_EQ("kept", ReadExactly(destination.first, 4));

    WriteAll(client, "Close");
    EXPECT_TRUE(log.WaitFor("Closed tunnel " + id + "."));
    EXPECT_EQ(0u, worker->GetTunnelsNumber());
    EXPECT_TRUE(SeesEndOfFile(client));
    ::close(client);
    ::close(destination.first);
    Testing::BindPreListenerFactory(L"Answering", nullptr);
}

TEST_F(TunnelTest, PoolGrowsAfterALongWaitAndShrinksToFiveWhenIdle)
{
    // The engine reads its timings from its threads: they change only while no worker runs.
    worker.reset();
    const PoolTimings timings(std::chrono::milliseconds(300), std::chrono::milliseconds(400));
    worker.reset(new ServerWorker(Server()));
    EXPECT_EQ(2u, PoolThreads());
    ScriptedRule rule(1);
    // One blocking step for each of the three connections: the first two occupy both threads,
    // which leaves none for the third.
    for (int i = 0; i < 3; ++i)
        rule.Destination(0).Add(Outcome::BLOCK);
    std::vector<int> clients{Accept(rule), Accept(rule)};
    // Handed over from its own thread, so that this one stays free to open the gate.
    std::thread third([&] { clients.push_back(Accept(rule)); });
    // 500 ms outlasts the 300 ms growth wait, so the pool has reason to grow from two threads to
    // three before the gate opens.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ScriptedAddress::Release();
    // That thread appends to the client list, so it must end before the list is read here.
    third.join();
    EXPECT_TRUE(WaitUntil([&] { return PoolThreads() == 3; }));
    EXPECT_EQ(3u, log.Count("Waited for opening thread 0 second and "));

    // Three threads plus four make seven. Idle ones leave one at a time, logging 7 and then 6, and
    // the pool stays at five.
    Engine().openingPool.AddThreads(4);
    EXPECT_TRUE(WaitUntil([&] { return PoolThreads() == 5; }));
    // More than twice the 400 ms idle time, long enough for a sixth departure to show if five were
    // not the floor.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(5u, PoolThreads());
    EXPECT_EQ(1u, log.Count("Too many threads for tunnel opening (7), closing open..."));
    EXPECT_EQ(1u, log.Count("Too many threads for tunnel opening (6), closing open..."));
    for (int client : clients)
        ::close(client);
}

TEST_F(TunnelTest, StopReturnsWithOpenTunnelsAndAPendingHandOver)
{
    ScriptedRule rule(1);
    std::vector<int> peers;
    for (int i = 0; i < 3; ++i) {
        const HandlePair pair = MakeSocketPair(SOCK_STREAM);
        peers.push_back(pair.first);
        rule.Destination(0).Add(Outcome::CONNECT, pair.second);
    }
    std::vector<int> clients;
    for (int i = 0; i < 3; ++i)
        clients.push_back(Accept(rule));
    ASSERT_TRUE(WaitUntil([&] { return worker->GetTunnelsNumber() == 3; }));
    WriteAll(clients[0], "in flight");

    ScriptedRule slow(1);
    // Two blocking steps for three connections: the pending one, if it gets as far as connecting,
    // finds the script empty and is refused at once.
    for (int i = 0; i < 2; ++i)
        slow.Destination(0).Add(Outcome::BLOCK);
    clients.push_back(Accept(slow));
    clients.push_back(Accept(slow));
    // Fetched here so that the pending thread does not read the worker pointer, which the reset
    // below changes.
    ServerWorker::Implementation& engine = Engine();
    std::thread pending([&] {
        const HandlePair pair = MakeSocketPair(SOCK_STREAM);
        engine.HandOverConnection(slow.info, UniquePtr<Connection>(new PeerConnection(
                                                 slow.InputEndpoint(), slow.InputAddress(), pair.second)));
        ::close(pair.first);
    });
    EXPECT_TRUE(FinishesWithin(std::chrono::seconds(10), [&] {
        // The reset occupies the calling thread, so the gate is opened from another one. The 200
        // ms delay lets the stop begin while connects are still blocked.
        std::thread release([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            ScriptedAddress::Release();
        });
        worker.reset();
        release.join();
    }));
    pending.join();
    // End of file at each peer shows that the stop closed the destination side of the open
    // tunnels.
    for (int peer : peers)
        EXPECT_TRUE(SeesEndOfFile(peer));
    for (int handle : clients)
        ::close(handle);
    for (int peer : peers)
        ::close(peer);
}

} // namespace

namespace {

// Every destination echoes what it reads, so each client must get back exactly its own bytes, whichever
// destination its tunnel took.
TEST_F(TunnelTest, HundredParallelTunnelsKeepEveryByte)
{
    const int kTunnels = 100;
    ScriptedRule rule(1);
    std::vector<int> destinations;
    for (int i = 0; i < kTunnels; ++i) {
        const HandlePair pair = MakeSocketPair(SOCK_STREAM);
        // All steps queue on one destination, and each new connection takes the next descriptor.
        rule.Destination(0).Add(Outcome::CONNECT, pair.second);
        destinations.push_back(pair.first);
    }
    std::vector<int> clients;
    for (int i = 0; i < kTunnels; ++i)
        clients.push_back(Accept(rule));
    ASSERT_TRUE(WaitUntil([&] { return worker->GetTunnelsNumber() == unsigned(kTunnels); }));

    const std::size_t kSize = 48 * 1024;
    std::vector<std::thread> echoes;
    for (int destination : destinations)
        echoes.emplace_back([destination, kSize] { WriteAll(destination, ReadExactly(destination, kSize)); });
    // Threads write their own elements at the same time; a vector of bool would pack several into
    // one shared word.
    std::vector<int> intact(kTunnels, 0);
    std::vector<std::thread> senders;
    for (int i = 0; i < kTunnels; ++i) {
        senders.emplace_back([&, i] {
            std::string payload(kSize, '\0');
            // The tunnel number shifts the pattern, so payloads differ from the first byte: 0 for
            // tunnel 0, 7 for tunnel 1. The shifted index varies it further every 256 bytes, so
            // swapped streams or blocks are noticed.
            for (std::size_t k = 0; k < kSize; ++k)
                payload[k] = char((k * 31 + std::size_t(i) * 7) ^ (k >> 8));
            std::thread writer([&] { WriteAll(clients[i], payload); });
            intact[i] = ReadExactly(clients[i], kSize) == payload;
            writer.join();
        });
    }
    for (std::thread& sender : senders)
        sender.join();
    for (std::thread& echo : echoes)
        echo.join();
    for (int i = 0; i < kTunnels; ++i)
        EXPECT_TRUE(intact[i]) << "tunnel " << i;
    for (int handle : clients)
        ::close(handle);
    // The destination ends are still open here, so it is the clients' closing that must bring the
    // count to zero.
    EXPECT_TRUE(WaitUntil([&] { return worker->GetTunnelsNumber() == 0; }));
    for (int handle : destinations)
        ::close(handle);
}

} // namespace
