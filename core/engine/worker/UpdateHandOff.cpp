/*
 * Passes a rule pointer one way and an outcome the other between two threads, using one mutex and
 * one condition variable. Carry publishes the rule and sleeps, Receive takes it, and Deliver wakes
 * the caller.
 */
#include "engine/worker/UpdateHandOff.h"

namespace Korvane {

bool UpdateHandOff::Carry(const Rule& rule, Outcome& outcome)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_isShutDown)
        return false;
    m_rule = &rule;
    // Clears the flag of the previous exchange, or the wait below would end at once.
    m_isDelivered = false;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_isDelivered || m_isShutDown; });
    // An outcome already delivered still counts when shutdown arrives meanwhile.
    if (!m_isDelivered)
        return false;
    outcome = std::move(m_outcome);
    m_outcome = Outcome();
    return true;
}

const Rule* UpdateHandOff::Receive()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_rule != nullptr || m_isShutDown; });
    if (m_isShutDown)
        return nullptr;
    const Rule* rule = m_rule;
    m_rule = nullptr;
    return rule;
}

void UpdateHandOff::Deliver(Outcome outcome)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_outcome = std::move(outcome);
    m_isDelivered = true;
    m_changed.notify_all();
}

void UpdateHandOff::Shutdown()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_isShutDown = true;
    m_changed.notify_all();
}

} // namespace Korvane
