#include "engine/EngineTimings.h"
#include "engine/IdleTimer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace KorvaneTest {
namespace {

using Korvane::IdleTimer;

// One time-out second, shortened: long enough that a loaded machine's scheduling does not move an expiry
// across a boundary the tests look at.
const std::chrono::milliseconds kUnit(40);

// One timer driven on the test thread, with one time-out second shortened to kUnit.
class IdleTimerUnit : public ::testing::Test
{
public:
    IdleTimerUnit() : timer([this](IdleTimer::Lock&) { ++expiries; })
    {
        Korvane::GetEngineTimings().idleTimeoutUnit = kUnit;
        timer.Attach(ioContext, [this](const IdleTimer::Step& step) {
            if (!isOwnerGone) {
                IdleTimer::Lock lock(mutex);
                step(timer, lock);
            }
        });
    }
    ~IdleTimerUnit() override { Korvane::GetEngineTimings() = Korvane::EngineTimings(); }

    // Runs the timer's completions for this many time-out seconds.
    void Run(int units)
    {
        ioContext.restart();
        ioContext.run_for(units * kUnit);
    }
    void Touch()
    {
        IdleTimer::Lock lock(mutex);
        timer.Touch();
    }

    boost::asio::io_context ioContext;
    std::recursive_mutex mutex;
    bool isOwnerGone = false;
    int expiries = 0;
    IdleTimer timer;
};

TEST_F(IdleTimerUnit, ExpiresOnceAfterTheTimeOutWithoutActivity)
{
    timer.Set(3);
    Touch();
    Run(2);
    EXPECT_EQ(0, expiries);
    Run(6);
    EXPECT_EQ(1, expiries);
}

// Each touch moves the deadline on while the running timer is reused; the expiry comes a whole time-out
// after the last touch.
TEST_F(IdleTimerUnit, ActivityPushesTheExpiryBack)
{
    timer.Set(4);
    for (int i = 0; i < 8; ++i) {
        Touch();
        Run(1);
    }
    EXPECT_EQ(0, expiries);
    Run(8);
    EXPECT_EQ(1, expiries);
}

TEST_F(IdleTimerUnit, NothingExpiresWhenDisabledCancelledOrTheOwnerIsGone)
{
    struct Case
    {
        const char* name;
        void (*stop)(IdleTimerUnit&);
    } const cases[] = {
        {"no time-out", [](IdleTimerUnit& t) { t.timer.Set(0); }},
        {"disabled after the touch", [](IdleTimerUnit& t) { t.Run(1); t.timer.Set(0); }},
        {"cancelled", [](IdleTimerUnit& t) { t.Run(1); t.timer.Cancel(); }},
        {"owner gone", [](IdleTimerUnit& t) { t.isOwnerGone = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expiries = 0;
        isOwnerGone = false;
        timer.Set(2);
        Touch();
        c.stop(*this);
        Run(6);
        EXPECT_EQ(0, expiries);
    }
}

} // namespace
} // namespace KorvaneTest
