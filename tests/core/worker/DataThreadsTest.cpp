#include "../engine/EngineTestSupport.h"
#include "WorkerTestSupport.h"

#include "engine/worker/WorkerImplementation.h"

#include <ScopedEnvironment.h>

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <set>
#include <stdexcept>
#include <thread>

namespace KorvaneTest {
namespace {

using namespace Korvane;

// A worker with three data threads.
class DataThreads : public ::testing::Test
{
protected:
    FakeServices services;
    LogCapture log;
    ScopedEnvironment threads{"KORVANE_DATA_THREADS", "3"};
    std::unique_ptr<ServerWorker> worker{new ServerWorker(Server())};
    ServerWorker::Implementation& internals = worker->GetImplementation();
};

TEST_F(DataThreads, EachProactorRunsOnAThreadOfItsOwnStartedAndJoinedWithTheWorker)
{
    ASSERT_EQ(3u, internals.proactors.GetCount());
    std::mutex mutex;
    std::set<std::thread::id> threadIds;
    std::atomic<int> onOwnThread{0};
    for (unsigned i = 0; i < 3; ++i) {
        Io::Proactor& proactor = internals.proactors.Get(i);
        proactor.Post([&, &proactor] {
            std::lock_guard<std::mutex> lock(mutex);
            threadIds.insert(std::this_thread::get_id());
            onOwnThread += proactor.IsProactorThread() ? 1 : 0;
        });
    }
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return threadIds.size() == 3;
    }));
    EXPECT_EQ(3, onOwnThread.load());
    EXPECT_FALSE(internals.proactors.Get(0).IsProactorThread());
    EXPECT_TRUE(FinishesWithin(std::chrono::seconds(5), [this] { worker.reset(); }));
    EXPECT_EQ(3u, log.Count("Started proactor events thread."));
    EXPECT_EQ(3u, log.Count("Proactor events thread completed."));
}

// An exception out of one loop is logged and that loop runs again on the same thread; the others never
// notice.
TEST_F(DataThreads, ALoopThatThrowsRunsAgainAloneAndTheOthersGoOn)
{
    struct Case
    {
        std::function<void()> failure;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {[] { throw std::runtime_error("broken completion"); }, "Fatal error: broken completion"},
        {[] { throw LogicalException(L"broken rule"); }, "Fatal error: broken rule"},
        {[] { throw 7; }, "System error: Unknown system error occurred in proactor thread."},
    };
    Io::Proactor& failing = internals.proactors.Get(1);
    std::atomic<std::thread::id> failingThread{std::thread::id()};
    failing.Post([&] { failingThread = std::this_thread::get_id(); });
    ASSERT_TRUE(WaitUntil([&] { return failingThread.load() != std::thread::id(); }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        std::atomic<int> ran{0};
        std::atomic<bool> isSameThread{false};
        failing.Post(c.failure);
        failing.Post([&] {
            isSameThread = std::this_thread::get_id() == failingThread;
            ++ran;
        });
        for (unsigned other : {0u, 2u})
            internals.proactors.Get(other).Post([&] { ++ran; });
        EXPECT_TRUE(WaitUntil([&] { return ran.load() == 3; }));
        EXPECT_TRUE(isSameThread.load());
        EXPECT_TRUE(log.WaitFor(c.logged));
    }
    worker.reset();
    EXPECT_EQ(3u, log.Count("Started proactor events thread.")) << "restarting a loop starts no thread";
    EXPECT_EQ(3u, log.Count("Proactor events thread completed."));
}

// Listeners call the worker from their tunnels' proactor threads. One of them held in a slow change holds
// up the callers that need the updating thread or the rule lock after it, and their proactors' work; the
// other proactors go on, and every call returns once the change is done.
TEST_F(DataThreads, ACallHeldInASlowChangeOnOneProactorLeavesTheOthersRunning)
{
    std::atomic<int> returned{0};
    ServerWorker& calls = *worker;
    internals.proactors.Get(0).Post([&] {
        calls.UpdateRule(MakeServiceRule(L"start-block"));
        ++returned;
    });
    ASSERT_TRUE(WaitUntil([] { return FakeServices::blockedStarts.load() == 1; }));
    const TunnelRule rule = MakeTunnelRule();
    Io::Proactor& waiting = internals.proactors.Get(1);
    waiting.Post([&] {
        calls.UpdateRule(rule);
        ++returned;
    });
    waiting.Post([&] {
        ThrownBy([&] { calls.GetRealOpenedEndpointAddress(rule.GetUuid(), rule.GetUuid()); });
        ++returned;
    });
    waiting.Post([&] {
        calls.DeleteRule(rule.GetUuid());
        ++returned;
    });
    std::atomic<int> served{0};
    for (int i = 0; i < 20; ++i)
        internals.proactors.Get(2).Post([&] { ++served; });
    EXPECT_TRUE(WaitUntil([&] { return served.load() == 20; })) << "a third proactor's work waits for the change";
    EXPECT_EQ(0, returned.load());
    FakeServices::ReleaseStarts();
    EXPECT_TRUE(WaitUntil([&] { return returned.load() == 4; }));
    EXPECT_FALSE(worker->IsRuleEnabled(rule.GetUuid()));
}

// Connections that share a handle or a device go to one proactor, whatever the others' load: the datagram
// senders of one acceptor (they have no handle of their own), and a static input opened again while its
// former tunnel still holds its proactor. Everything else goes to the least busy one.
TEST_F(DataThreads, ConnectionsSharingAHandleOrADeviceStayOnOneProactor)
{
    const SharedPtr<const EndpointAddress> address(new FakeAddress);
    const auto indexOf = [this](const Io::ProactorSet::Lease& lease) {
        for (unsigned i = 0; i < internals.proactors.GetCount(); ++i)
            if (&internals.proactors.Get(i) == lease.get())
                return int(i);
        return -1;
    };
    Io::Proactor* acceptorsProactor = nullptr;
    TestConnection firstSender(-1, address);
    TestConnection secondSender(-1, address);
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    TestConnection withHandle(socket, address);
    const Io::ProactorSet::Lease first = internals.AssignAcceptedProactor(firstSender, acceptorsProactor);
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), acceptorsProactor);
    // The senders' proactor is the busiest: the next sender joins the first all the same.
    std::vector<Io::ProactorSet::Lease> load;
    for (int i = 0; i < 4; ++i)
        load.push_back(internals.proactors.Assign(*first));
    const unsigned before = internals.proactors.GetLeaseCount(indexOf(first));
    const Io::ProactorSet::Lease second = internals.AssignAcceptedProactor(secondSender, acceptorsProactor);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(before + 1, internals.proactors.GetLeaseCount(indexOf(first))) << "counted there";
    EXPECT_FALSE(internals.AssignAcceptedProactor(withHandle, acceptorsProactor)) << "left to the tunnel";

    const TunnelRule rule = MakeTunnelRule(true, 1);
    const RuleEndpoint& input = rule.GetInputs()[0];
    Io::ProactorSet::Lease former = internals.AssignStaticProactor(rule, input);
    const Io::Proactor* formerProactor = former.get();
    // The former tunnel's proactor is the busiest now.
    for (int i = 0; i < 8; ++i)
        load.push_back(internals.proactors.Assign(*former));
    const Io::ProactorSet::Lease reopened = internals.AssignStaticProactor(rule, input);
    EXPECT_EQ(formerProactor, reopened.get()) << "while the former tunnel lives";
    // Another input of the rule is a device of its own.
    const RuleEndpoint otherInput(L"fake://other", true);
    EXPECT_NE(formerProactor, internals.AssignStaticProactor(rule, otherInput).get());
    former.reset();
    EXPECT_EQ(formerProactor, internals.AssignStaticProactor(rule, input).get()) << "the reopened one still lives";
}

} // namespace
} // namespace KorvaneTest
