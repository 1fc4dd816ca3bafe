/*
 * Destroys a worker while one of its threads is busy and checks that the destruction returns in
 * time and leaves no work behind. A service whose start blocks holds an update in flight; a second
 * thread releases it only once IsStopping reports that the stop has begun.
 */
#include "../engine/EngineTestSupport.h"
#include "WorkerTestSupport.h"

#include "engine/worker/WorkerImplementation.h"

#include <gtest/gtest.h>

#include <thread>

namespace KorvaneTest {
namespace {

using namespace Korvane;

class Shutdown : public ::testing::Test
{
protected:
    FakeServices services;
    LogCapture log;
    std::unique_ptr<ServerWorker> worker{new ServerWorker(Server())};
    ServerWorker::Implementation& internals = worker->GetImplementation();
};

// A checking pass waits for an update in flight while the worker begins to stop: neither the pass nor
// the stop waits for the other.
TEST_F(Shutdown, DuringACheckingPassReturns)
{
    ShortPeriod period(std::chrono::milliseconds(150));
    {
        std::unique_lock<std::shared_mutex> lock(internals.ruleLock);
        internals.checkingList.push_back(MakeTunnelRule());
        internals.StartCheckingThread();
    }
    std::thread slowUpdate([this] { worker->UpdateRule(MakeServiceRule(L"start-block")); });
    ASSERT_TRUE(WaitUntil([] { return FakeServices::blockedStarts.load() == 1; }));
    // Two periods of 150 ms, so a checking pass has come due while the update is still blocked.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::thread releaser([this] {
        EXPECT_TRUE(WaitUntil([this] { return internals.IsStopping(); }));
        // Gives the stop time to get from its flag to waiting for the threads before the update is
        // let go.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        FakeServices::ReleaseStarts();
    });
    EXPECT_TRUE(FinishesWithin(std::chrono::seconds(5), [this] { worker.reset(); }));
    releaser.join();
    slowUpdate.join();
}

// The proactor thread is joined by the stop; a change it hands over meanwhile must not hold the stop up.
TEST_F(Shutdown, DuringUpdatesFromTheProactorThreadReturns)
{
    std::atomic<int> answered{0};
    std::atomic<int> refused{0};
    // The posted tasks need this reference: reset() empties the unique_ptr before it runs the
    // destructor, so going through worker would then find null.
    ServerWorker& stopping = *worker;
    internals.proactors.Get(0).Post([&] {
        stopping.UpdateRule(MakeServiceRule(L"start-block"));
        ++answered;
    });
    ASSERT_TRUE(WaitUntil([] { return FakeServices::blockedStarts.load() == 1; }));
    std::thread releaser([&] {
        EXPECT_TRUE(WaitUntil([&] { return internals.IsStopping(); }));
        // Queued behind the blocked task on the same proactor, so it runs after that update has
        // been answered and with the stop already begun.
        internals.proactors.Get(0).Post([&] { refused += stopping.UpdateRule(MakeTunnelRule()) ? 0 : 1; });
        FakeServices::ReleaseStarts();
    });
    EXPECT_TRUE(FinishesWithin(std::chrono::seconds(5), [this] { worker.reset(); }));
    releaser.join();
    EXPECT_EQ(1, answered.load());
    EXPECT_EQ(1, refused.load()) << "a change handed over while stopping is refused, not lost in a wait";
}

TEST_F(Shutdown, WaitsForARunningServicePass)
{
    ShortPeriod period(std::chrono::milliseconds(10));
    ASSERT_TRUE(worker->UpdateRule(MakeServiceRule(L"count")));
    ASSERT_TRUE(WaitUntil([] { return FakeServices::works.load() >= 1; }));
    worker.reset();
    const int works = FakeServices::works.load();
    // Five periods of 10 ms, long enough for a surviving thread to raise the counter.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(works, FakeServices::works.load()) << "no work after the stop";
}

} // namespace
} // namespace KorvaneTest
