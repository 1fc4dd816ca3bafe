/*
 * Turns the count of queued blocks into suspend and resume answers, each given once per change of
 * state.
 */
#include "engine/FlowControl.h"

#include <algorithm>

namespace Korvane {

FlowControl::Answer FlowControl::Sent(std::size_t count, bool mayResume)
{
    m_queued -= long(count);
    return m_isSuspended && mayResume ? Check() : ANSWER_NOTHING;
}

FlowControl::Answer FlowControl::Check()
{
    if (m_queued >= m_limit) {
        if (m_isSuspended)
            return ANSWER_NOTHING;
        m_isSuspended = true;
        return ANSWER_SUSPEND;
    }
    // With a limit of 1024, reading stops at 1024 queued blocks and resumes at 511, not at 512.
    if (!m_isSuspended || m_queued >= m_limit / 2)
        return ANSWER_NOTHING;
    m_isSuspended = false;
    return ANSWER_RESUME;
}

std::size_t FlowControl::GetRoom() const
{
    return std::size_t(std::max(1L, m_limit - m_queued));
}

} // namespace Korvane
