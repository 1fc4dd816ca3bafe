/*
 * Drives the worker's two periodic threads, the services one and the rule checking one, through
 * their life: started by the first entry, run once per period, ended when nothing is left, started
 * again by a later entry. The tests change rules through the worker or queue a retry in its
 * internals, and judge by captured log lines and the FakeServices counters. Tests with a longer
 * period of their own reset the worker before that period object ends.
 */
#include "../engine/EngineTestSupport.h"
#include "WorkerTestSupport.h"

#include "engine/worker/WorkerImplementation.h"

#include <gtest/gtest.h>

#include <thread>

namespace KorvaneTest {
namespace {

using namespace Korvane;

// The worker is declared after the period, services and log, so it is destroyed first and its
// threads end while those objects still exist.
class PeriodicThreads : public ::testing::Test
{
protected:
    // Puts the rule on the checking list the way a failed static input does.
    void AwaitRetry(const TunnelRule& rule)
    {
        // One exclusive lock spans both steps, so no other holder of ruleLock finds the rule
        // queued before the thread has been asked to start.
        std::unique_lock<std::shared_mutex> lock(internals.ruleLock);
        internals.checkingList.push_back(rule);
        internals.StartCheckingThread();
    }

    ShortPeriod period{std::chrono::milliseconds(30)};
    FakeServices services;
    LogCapture log;
    std::unique_ptr<ServerWorker> worker{new ServerWorker(Server())};
    ServerWorker::Implementation& internals = worker->GetImplementation();
};

TEST_F(PeriodicThreads, ServicesThreadWorksEachPeriodEndsWhenEmptyAndStartsAgain)
{
    const ServiceRule rule = MakeServiceRule(L"count");
    ASSERT_TRUE(worker->UpdateRule(rule));
    EXPECT_TRUE(WaitUntil([] { return FakeServices::works.load() >= 3; }));
    ASSERT_TRUE(worker->DeleteRule(rule.GetUuid()));
    EXPECT_TRUE(log.WaitFor("Services thread completed."));

    ASSERT_TRUE(worker->UpdateRule(MakeServiceRule(L"count")));
    // The counter still holds the first thread's work, so only growth beyond this value shows that
    // the second thread runs.
    const int works = FakeServices::works.load();
    EXPECT_TRUE(WaitUntil([&] { return FakeServices::works.load() > works; }));
    EXPECT_EQ(2u, log.Count("Started services thread."));
    EXPECT_EQ(1u, log.Count("Services thread completed."));
}

TEST_F(PeriodicThreads, AFailingServiceIsLoggedEachPassAndTheOthersStillWork)
{
    ServiceRule rule = MakeServiceRule(L"work-std");
    // The counting service comes after the failing one, so it is reached only if the pass goes on
    // past the exception.
    rule.GetServices().Append(ServiceRule::Service{L"counted", L"Fake", L"count"});
    ASSERT_TRUE(worker->UpdateRule(rule));
    ASSERT_TRUE(WaitUntil([this] { return log.Count("Error (std) occurred in service Fake: broken.") >= 2; }));
    EXPECT_GE(FakeServices::works.load(), 4) << "both services are called on each pass";
}

// A wake-up that is neither the deadline nor the stop neither ends the thread nor brings the work early.
TEST_F(PeriodicThreads, ASpuriousWakeUpKeepsTheThreadWaitingForItsDeadline)
{
    // Five wake-ups 10 ms apart take about 50 ms, far below 400 ms, so a count above zero after
    // the loop would mean that a wake-up was taken for the deadline.
    ShortPeriod longer(std::chrono::milliseconds(400));
    ASSERT_TRUE(worker->UpdateRule(MakeServiceRule(L"count")));
    ASSERT_TRUE(log.WaitFor("Started services thread."));
    for (int i = 0; i < 5; ++i) {
        {
            std::lock_guard<std::mutex> lock(internals.servicesAndCheckingMutex);
            internals.servicesAndCheckingCondition.notify_all();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(0, FakeServices::works.load());
    EXPECT_TRUE(WaitUntil([] { return FakeServices::works.load() >= 1; }));
    EXPECT_EQ(0u, log.Count("Services thread completed."));
    worker.reset();
}

TEST_F(PeriodicThreads, CheckingThreadRetriesTheListEachPeriodAndEndsWhenItIsEmpty)
{
    const TunnelRule first = MakeTunnelRule();
    AwaitRetry(first);
    EXPECT_TRUE(log.WaitFor("Rules checking thread completed."));
    EXPECT_EQ(1u, log.Count("Updating tunnel rule " + Ansi(first.GetUuid()) + "..."));
    EXPECT_TRUE(worker->IsRuleEnabled(first.GetUuid()));

    // The first thread has ended by now, so this entry must start another; the log then shows two
    // starts and two ends.
    const TunnelRule second = MakeTunnelRule();
    AwaitRetry(second);
    EXPECT_TRUE(WaitUntil([&] { return worker->IsRuleEnabled(second.GetUuid()); }));
    EXPECT_TRUE(WaitUntil([this] { return log.Count("Rules checking thread completed.") == 2; }));
    EXPECT_EQ(2u, log.Count("Started rules checking thread."));
}

TEST_F(PeriodicThreads, UpdatingARuleWaitingForARetryTakesItOffTheList)
{
    // With 60 s to the next pass, the checking thread does not take the rule off the list itself;
    // the update has to.
    ShortPeriod longer(std::chrono::seconds(60));
    const TunnelRule rule = MakeTunnelRule();
    AwaitRetry(rule);
    ASSERT_TRUE(worker->UpdateRule(rule));
    EXPECT_EQ(1u, log.Count("Removing tunnel rule " + Ansi(rule.GetUuid()) + " from checking list before updating..."));
    {
        std::shared_lock<std::shared_mutex> lock(internals.ruleLock);
        EXPECT_TRUE(internals.checkingList.empty());
    }
    worker.reset();
}

TEST_F(PeriodicThreads, DeletingARuleOnlyWaitingForARetryRemovesIt)
{
    ShortPeriod longer(std::chrono::seconds(60));
    const TunnelRule rule = MakeTunnelRule();
    AwaitRetry(rule);
    EXPECT_TRUE(worker->DeleteRule(rule.GetUuid()));
    EXPECT_EQ(1u, log.Count("Could not find rule " + Ansi(rule.GetUuid()) + " in active list."));
    EXPECT_EQ(1u, log.Count("The rule " + Ansi(rule.GetUuid()) + " has been removed from checking list."));
    EXPECT_FALSE(worker->DeleteRule(rule.GetUuid()));
    worker.reset();
}

TEST_F(PeriodicThreads, StopEndsBothWaitingThreadsAtOnce)
{
    // The stop must wake both threads: the 5 s limit is far below the 60 s they would wait, and
    // the service ends without having worked once.
    ShortPeriod longer(std::chrono::seconds(60));
    ASSERT_TRUE(worker->UpdateRule(MakeServiceRule(L"count")));
    AwaitRetry(MakeTunnelRule());
    ASSERT_TRUE(log.WaitFor("Started rules checking thread."));
    EXPECT_TRUE(FinishesWithin(std::chrono::seconds(5), [this] { worker.reset(); }));
    EXPECT_EQ(1u, log.Count("Services thread completed."));
    EXPECT_EQ(1u, log.Count("Rules checking thread completed."));
    EXPECT_EQ(0, FakeServices::works.load());
}

} // namespace
} // namespace KorvaneTest
