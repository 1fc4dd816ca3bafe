// The polling thread of the full adapter: CheckState every interval, or at once after a change or a
// failed poll, compared with what was seen before.

#include "ServiceAdapterImplementation.h"

namespace {

// Three failures in a row lose a connection; the first two are retried at once.
const unsigned kFailuresToLoseConnection = 3;

} // namespace

void ServiceAdapter::Implementation::PollLoop()
{
    unsigned failures = 0;
    for (;;) {
        const PollingSignals::Outcome outcome = m_signals.Wait(m_pollInterval);
        if (outcome == PollingSignals::Outcome::Stop)
            return;
        if (outcome == PollingSignals::Outcome::Refresh) {
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            m_signals.ResetRefresh();
        }
        kors__ServiceState state;
        if (Poll(state)) {
            failures = 0;
            if (!m_connected) {
                m_connected = true;
                // A reconnection reloads the whole rule set.
                m_lastRuleSetTime = 0;
                PostEvent(ID_CONNECTION_ESTABLISHED);
            }
            ProcessState(state);
        } else if (!m_connected) {
            PostEvent(ID_CONNECTION_FAILED);
        } else if (++failures < kFailuresToLoseConnection) {
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            m_signals.SetRefresh();
        } else {
            m_connected = false;
            PostEvent(ID_CONNECTION_LOST);
        }
    }
}

bool ServiceAdapter::Implementation::Poll(kors__ServiceState& state)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    ApplyLimits(m_limits.poll);
    if (m_proxy.CheckState(state) == SOAP_OK)
        return true;
    // A late answer to this poll must not be read as the answer to the next call.
    if (soap* context = m_proxy.GetContext())
        soap_force_closesock(context);
    return false;
}

namespace {

// Newer means greater; a time that drops to 0 (a cleared log, a new service) starts afresh silently.
bool TakeNewerTime(std::atomic<int64_t>& last, int64_t polled)
{
    const int64_t seen = last;
    if (polled > seen) {
        last = polled;
        return true;
    }
    if (polled == 0 && seen != 0)
        last = 0;
    return false;
}

} // namespace

void ServiceAdapter::Implementation::ProcessState(const kors__ServiceState& state)
{
    if (state.isStarted != m_lastStarted) {
        m_lastStarted = state.isStarted;
        PostEvent(ID_STARTED_CHANGED);
    }
    if (TakeNewerTime(m_lastRuleSetTime, state.ruleSetTime))
        PostEvent(ID_RULE_SET_CHANGED);
    if (state.logSize != m_lastLogSize) {
        m_lastLogSize = state.logSize;
        PostEvent(ID_LOG_SIZE_CHANGED);
    }
    if (TakeNewerTime(m_lastErrorTime, state.errorTime))
        PostEvent(ID_LOG_NEW_ERROR);
    if (TakeNewerTime(m_lastWarnTime, state.warnTime))
        PostEvent(ID_LOG_NEW_WARNING);
}

void ServiceAdapter::Implementation::PostEvent(EventId id)
{
    std::lock_guard<std::mutex> lock(m_sinkMutex);
    if (m_handler != nullptr)
        m_handler->Post(id);
}
