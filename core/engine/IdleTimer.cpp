#include "engine/IdleTimer.h"

#include "engine/EngineTimings.h"

#include <boost/asio/post.hpp>

namespace Korvane {

void IdleTimer::Attach(boost::asio::io_context& ioContext, Runner runner)
{
    m_timer.emplace(ioContext);
    m_runner = std::move(runner);
    m_isScheduled = false;
}

void IdleTimer::Touch()
{
    if (m_timeout == 0 || !m_timer)
        return;
    m_deadline = Clock::now() + m_timeout * GetEngineTimings().idleTimeoutUnit;
    // A running timer that fires no later than the new deadline is reused: it re-arms itself on expiry.
    if (m_isScheduled && m_expiry <= m_deadline)
        return;
    m_isScheduled = true;
    m_expiry = m_deadline;
    // The timer is driven from the proactor thread only.
    boost::asio::post(m_timer->get_executor(),
                      [runner = m_runner] { runner([](IdleTimer& timer, Lock&) { timer.Schedule(); }); });
}

void IdleTimer::Cancel()
{
    if (m_timer)
        m_timer->cancel();
    m_isScheduled = false;
}

void IdleTimer::Schedule()
{
    m_isScheduled = true;
    m_expiry = m_deadline;
    m_timer->expires_at(m_deadline);
    m_timer->async_wait([runner = m_runner](const boost::system::error_code& error) {
        if (error != boost::asio::error::operation_aborted)
            runner([](IdleTimer& timer, Lock& lock) { timer.OnWait(lock); });
    });
}

void IdleTimer::OnWait(Lock& lock)
{
    m_isScheduled = false;
    if (m_timeout == 0)
        return;
    // Activity since the timer was set moved the deadline on: the expiry is stale, wait for the rest.
    if (Clock::now() < m_deadline) {
        Schedule();
        return;
    }
    m_onExpiry(lock);
}

} // namespace Korvane
