/*
 * Checks that a singleton holder builds its object once under contention, tries again after a
 * throwing constructor, and behaves as its lifetime policy demands when used during process exit.
 * The instance belongs to the holder type, so tests that need an unused one use a different
 * combination of template arguments. The exit tests run in a child process, where a handler
 * reports its findings through the exit code.
 */
#include "foundation/SingletonHolderImplementation.h"

#include <Korvane/Log.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Korvane::Singletons;

namespace {

std::atomic<int> g_constructions(0);
// Each construction lowers this, even below zero, so a test sets it outright and does not add to
// it.
std::atomic<int> g_failuresLeft(0);

struct Probe
{
    Probe()
    {
        // fetch_sub returns the old value: starting from 1, the first construction sees 1 and
        // throws, the next sees 0 and succeeds.
        if (g_failuresLeft.fetch_sub(1) > 0)
            throw std::runtime_error("probe refuses");
        ++g_constructions;
    }
};

struct OtherProbe
{
};

typedef Holder<Probe, DefaultLifetime, MultiThreadingModel> ProbeHolder;
typedef Holder<OtherProbe, DefaultLifetime, MultiThreadingModel> OtherProbeHolder;

} // namespace

TEST(Singletons, ConcurrentFirstUseConstructsOnce)
{
    std::mutex mutex;
    std::condition_variable start;
    bool go = false;
    const int before = g_constructions.load();
    std::vector<Probe*> seen(16, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < 16; ++i) {
        threads.emplace_back([&, i] {
            {
                std::unique_lock<std::mutex> lock(mutex);
                // The condition also covers threads that arrive after the notification and
                // wake-ups without one.
                start.wait(lock, [&] { return go; });
            }
            // Each thread writes its own element, so no lock is needed.
            seen[i] = &ProbeHolder::GetInstance();
        });
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        go = true;
    }
    start.notify_all();
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(g_constructions.load(), before + 1);
    for (Probe* probe : seen)
        EXPECT_EQ(probe, seen[0]);
}

TEST(Singletons, AThrowingConstructorPublishesNothingAndIsRetried)
{
    // Another lifetime policy makes another holder type, so the Probe built by the test above is
    // not returned here.
    typedef Holder<Probe, PhoenixLifetime, MultiThreadingModel> RetriedHolder;
    g_failuresLeft = 1;
    const int before = g_constructions.load();
    EXPECT_THROW(RetriedHolder::GetInstance(), std::runtime_error);
    EXPECT_EQ(g_constructions.load(), before);
    EXPECT_NO_THROW(RetriedHolder::GetInstance());
    EXPECT_EQ(g_constructions.load(), before + 1);
}

namespace {

// Runs at exit after every singleton created later has been destroyed.
void UseLogAfterItsDestruction()
{
    Korvane::Singletons::LogPolicy& log = Korvane::GetLog();
    const bool fresh = !log.IsInfoRegistrationOn() && !log.IsFatalErrorsRegistrationOn() && log.GetSize() == 0;
    log.AppendInfo("ignored");
    // _exit ends the process at once with this code, skipping the remaining exit handlers.
    _exit(fresh && log.GetSize() == 0 ? 3 : 4);
}

void UseDefaultLifetimeAfterItsDestruction()
{
    try {
        OtherProbeHolder::GetInstance();
    } catch (const DeadReferenceException& e) {
        _exit(std::string(e.what()) == "Singleton dead reference detected." ? 5 : 6);
    }
    // Reached only when nothing was thrown.
    _exit(7);
}

} // namespace

TEST(SingletonsDeathTest, TheLogComesBackAfterDestructionWithEveryLevelOff)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit(&UseLogAfterItsDestruction);
            Korvane::GetLog().SetMinimumRegistrationLevel(Korvane::LEVEL_DEBUG);
            Korvane::GetLog().AppendInfo("before exit");
            std::exit(0);
        },
        ::testing::ExitedWithCode(3), "");
}

TEST(SingletonsDeathTest, ADefaultLifetimeObjectUsedAfterDestructionThrows)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit handlers run in reverse order of registration. The handler is therefore registered
    // before the holder is first used, so that it runs after the object's destruction.
    EXPECT_EXIT(
        {
            std::atexit(&UseDefaultLifetimeAfterItsDestruction);
            OtherProbeHolder::GetInstance();
            std::exit(0);
        },
        ::testing::ExitedWithCode(5), "");
}
