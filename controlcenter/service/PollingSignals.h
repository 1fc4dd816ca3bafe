#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// The polling thread's two wake-up reasons. Each is an auto-reset event: a wait that sees it set
// clears it, and setting it twice before a wait wakes the wait once.
class PollingSignals
{
public:
    enum class Outcome { Stop, Refresh, Interval };

    void SetStop();
    void SetRefresh();
    void ResetRefresh();
    // Stop wins over refresh when both are set.
    Outcome Wait(std::chrono::milliseconds interval);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stop = false;
    bool m_refresh = false;
};
