#include "TunnelTestSupport.h"

#include "../engine/EngineTestSupport.h"

#include "engine/tunnel/OpeningPool.h"

#include <Korvane/Exceptions.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

using namespace Korvane;
using namespace KorvaneTest;

namespace {

using std::chrono::milliseconds;

// Jobs that hold their thread until the gate opens; counts the jobs inside.
class Gate
{
public:
    ~Gate() { Open(); }

    OpeningPool::Job Blocking()
    {
        return [this] {
            std::unique_lock<std::mutex> lock(m_mutex);
            ++m_inside;
            m_condition.notify_all();
            m_condition.wait(lock, [this] { return m_isOpen; });
            --m_inside;
        };
    }

    void Open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_isOpen = true;
        m_condition.notify_all();
    }

    int Inside()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_inside;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_isOpen = false;
    int m_inside = 0;
};

// Remembers the thread it died on.
struct Witness
{
    explicit Witness(std::atomic<std::thread::id>& diedOn) : diedOn(diedOn) {}
    ~Witness() { diedOn = std::this_thread::get_id(); }
    std::atomic<std::thread::id>& diedOn;
};

TEST(OpeningPool, OfferReturnsOnceAThreadTookTheJob)
{
    OpeningPool pool;
    EXPECT_EQ(OpeningPool::INITIAL_THREADS, pool.GetThreadCount());
    Gate gate;
    std::atomic<std::thread::id> ranOn{};
    pool.Offer([&ranOn, job = gate.Blocking()] {
        ranOn = std::this_thread::get_id();
        job();
    });
    // Taken, not done: the job still holds its thread.
    EXPECT_TRUE(WaitUntil([&] { return gate.Inside() == 1; }));
    EXPECT_NE(std::this_thread::get_id(), ranOn.load());

    std::atomic<int> queuedRuns{0};
    pool.Queue([&queuedRuns] { ++queuedRuns; });
    EXPECT_TRUE(WaitUntil([&] { return queuedRuns == 1; }));
    gate.Open();
}

// A handed job does not keep its caller while a thread is free, but a burst that finds every thread busy
// waits at the caller, as an offer does, instead of piling up.
TEST(OpeningPool, HandWaitsOnlyWhileEveryThreadIsBusy)
{
    OpeningPool pool;
    Gate gate;
    std::atomic<int> quickRuns{0};
    for (int i = 0; i < 4; ++i)
        pool.Hand([&quickRuns] { ++quickRuns; });
    EXPECT_TRUE(WaitUntil([&] { return quickRuns == 4; }));

    pool.Hand(gate.Blocking());
    pool.Hand(gate.Blocking());
    ASSERT_TRUE(WaitUntil([&] { return gate.Inside() == 2; }));
    std::atomic<bool> ran{false};
    std::atomic<bool> returned{false};
    std::thread caller([&] {
        pool.Hand([&ran] { ran = true; });
        returned = true;
    });
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_FALSE(returned.load());
    gate.Open();
    EXPECT_TRUE(WaitUntil([&] { return returned && ran; }));
    caller.join();
    EXPECT_EQ(OpeningPool::INITIAL_THREADS, pool.GetThreadCount());
}

TEST(OpeningPool, AJobThatFailsIsLoggedAndTheThreadGoesOn)
{
    LogCapture log;
    OpeningPool pool;
    pool.Offer([] { throw LogicalException(L"no route"); });
    pool.Offer([] { throw 42; });
    std::atomic<bool> ran{false};
    pool.Offer([&ran] { ran = true; });
    EXPECT_TRUE(WaitUntil([&] { return ran.load(); }));
    EXPECT_TRUE(log.WaitFor("Could not open tunnel: no route."));
    EXPECT_TRUE(log.WaitFor("Unknown system error occurred in tunnel opening thread."));
    EXPECT_EQ(OpeningPool::INITIAL_THREADS, pool.GetThreadCount());
}

TEST(OpeningPool, GrowsByOneForAJobThatWaitedTheGrowthTimeUpToTheMaximum)
{
    const PoolTimings timings(milliseconds(100), milliseconds(60000));
    OpeningPool pool;
    Gate gate;
    pool.Offer(gate.Blocking());
    pool.Offer(gate.Blocking());
    ASSERT_TRUE(WaitUntil([&] { return gate.Inside() == 2; }));
    // Both threads busy: the queued job waits past the growth time, and the thread that takes it adds one.
    std::atomic<bool> late{false};
    pool.Queue([&late] { late = true; });
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_EQ(OpeningPool::INITIAL_THREADS, pool.GetThreadCount());
    gate.Open();
    EXPECT_TRUE(WaitUntil([&] { return late.load(); }));
    EXPECT_TRUE(WaitUntil([&] { return pool.GetThreadCount() == OpeningPool::INITIAL_THREADS + 1; }));

    // A job taken at once adds nothing.
    std::atomic<bool> quick{false};
    pool.Offer([&quick] { quick = true; });
    EXPECT_TRUE(WaitUntil([&] { return quick.load(); }));
    EXPECT_EQ(OpeningPool::INITIAL_THREADS + 1, pool.GetThreadCount());

    pool.AddThreads(100);
    EXPECT_EQ(OpeningPool::MAXIMUM_THREADS, pool.GetThreadCount());
}

TEST(OpeningPool, IdleThreadsEndDownToTheKeptNumber)
{
    const PoolTimings timings(milliseconds(2000), milliseconds(100));
    LogCapture log;
    OpeningPool pool;
    pool.AddThreads(OpeningPool::KEPT_THREADS + 2 - OpeningPool::INITIAL_THREADS);
    EXPECT_TRUE(WaitUntil([&] { return pool.GetThreadCount() == OpeningPool::KEPT_THREADS; }));
    std::this_thread::sleep_for(milliseconds(400));
    EXPECT_EQ(OpeningPool::KEPT_THREADS, pool.GetThreadCount());
    EXPECT_EQ(1u, log.Count("Too many threads for tunnel opening (7), closing open..."));
    EXPECT_EQ(1u, log.Count("Too many threads for tunnel opening (6), closing open..."));

    // The threads that are left still take jobs.
    std::atomic<bool> ran{false};
    pool.Offer([&ran] { ran = true; });
    EXPECT_TRUE(WaitUntil([&] { return ran.load(); }));
}

TEST(OpeningPool, StopGivesAWaitingOfferBackToItsCallerAndQueuedJobsToTheStopper)
{
    OpeningPool pool;
    Gate gate;
    pool.Offer(gate.Blocking());
    pool.Offer(gate.Blocking());
    ASSERT_TRUE(WaitUntil([&] { return gate.Inside() == 2; }));

    std::atomic<bool> queuedRan{false};
    std::atomic<std::thread::id> queuedDiedOn{};
    pool.Queue([&queuedRan, witness = std::make_shared<Witness>(queuedDiedOn)] { queuedRan = true; });

    std::atomic<bool> offeredRan{false};
    std::atomic<bool> offerReturned{false};
    std::atomic<std::thread::id> offeredDiedOn{};
    std::thread::id offerer;
    std::thread offering([&] {
        offerer = std::this_thread::get_id();
        pool.Offer([&offeredRan, witness = std::make_shared<Witness>(offeredDiedOn)] { offeredRan = true; });
        offerReturned = true;
    });
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_FALSE(offerReturned.load());

    std::deque<OpeningPool::Job> untouched = pool.Stop();
    offering.join();
    EXPECT_EQ(offerer, offeredDiedOn.load());
    EXPECT_EQ(1u, untouched.size());
    untouched.clear();
    EXPECT_EQ(std::this_thread::get_id(), queuedDiedOn.load());

    // Refused after the stop, on the caller's thread, at once.
    std::atomic<std::thread::id> lateDiedOn{};
    pool.Queue([witness = std::make_shared<Witness>(lateDiedOn)] {});
    EXPECT_EQ(std::this_thread::get_id(), lateDiedOn.load());
    pool.Offer([witness = std::make_shared<Witness>(lateDiedOn)] {});

    // The running jobs end by themselves; then the threads do.
    gate.Open();
    pool.Join();
    EXPECT_EQ(0u, pool.GetThreadCount());
    EXPECT_FALSE(offeredRan.load());
    EXPECT_FALSE(queuedRan.load());
}

} // namespace
