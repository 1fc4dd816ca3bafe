/*
 * Keeps two flags under one mutex, so that a signal set before the polling thread waits is not
 * lost.
 */
#include "PollingSignals.h"

void PollingSignals::SetStop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
    m_changed.notify_all();
}

void PollingSignals::SetRefresh()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refresh = true;
    m_changed.notify_all();
}

void PollingSignals::ResetRefresh()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refresh = false;
}

PollingSignals::Outcome PollingSignals::Wait(std::chrono::milliseconds interval)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_changed.wait_for(lock, interval, [this] { return m_stop || m_refresh; }))
        return Outcome::Interval;
    // Only the stop flag is cleared here: with both set, this wait returns Stop and the next one
    // returns Refresh at once.
    if (m_stop) {
        m_stop = false;
        return Outcome::Stop;
    }
    m_refresh = false;
    return Outcome::Refresh;
}
