#pragma once

#include <Korvane/Export.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

namespace Korvane {

// A connection's idle time-out. Activity only moves the deadline on; the one timer that runs is re-armed
// when it fires early, so that a busy connection does not touch the proactor for every block.
// It has no lock of its own: every call comes with the owner's lock held, and the owner's runner takes
// that lock before any step of the timer runs on the proactor thread.
class KORVANE_API IdleTimer
{
public:
    typedef std::unique_lock<std::recursive_mutex> Lock;
    typedef std::function<void(IdleTimer&, Lock&)> Step;
    // Runs the step with the owner's lock held, or drops it when the owner is gone: so no step outlives
    // the timer it works on.
    typedef std::function<void(const Step&)> Runner;
    // Runs on the proactor thread with the lock held once the deadline passed without activity; it may
    // release the lock.
    typedef std::function<void(Lock&)> Expiry;

    explicit IdleTimer(Expiry onExpiry) : m_onExpiry(std::move(onExpiry)) {}

    // Binds the timer to the proactor the owner opened on; a timer bound before is cancelled.
    void Attach(boost::asio::io_context& ioContext, Runner runner);
    // Zero disables the time-out; a new time-out starts with the next Touch.
    void Set(unsigned seconds) { m_timeout = seconds; }
    // Activity: the deadline is a whole time-out from now. Nothing before Attach or while disabled.
    void Touch();
    void Cancel();

private:
    typedef std::chrono::steady_clock Clock;

    void Schedule();
    void OnWait(Lock& lock);

    const Expiry m_onExpiry;
    std::optional<boost::asio::steady_timer> m_timer;
    Runner m_runner;
    unsigned m_timeout = 0;
    Clock::time_point m_deadline;
    bool m_isScheduled = false;
    Clock::time_point m_expiry;
};

} // namespace Korvane
