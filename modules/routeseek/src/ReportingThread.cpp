/*
 * Implements a bounded job queue with one worker: Push appends under m_mutex, Run takes jobs from
 * the front and runs them one by one. The worker and WaitUntilIdle wait on the same condition
 * variable, hence notify_all everywhere. m_isStopping ends both waits; the destructor sets it,
 * interrupts the running job and then joins.
 */
#include "ReportingThread.h"

#include <Korvane/Log.h>

namespace Korvane {
namespace Mods {
namespace Routeseek {

ReportingThread::ReportingThread(std::function<void()> interrupt)
    : m_interrupt(std::move(interrupt)), m_thread([this] { Run(); })
{
}

ReportingThread::~ReportingThread()
{
    std::size_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_isStopping = true;
        dropped = m_jobs.size();
        m_jobs.clear();
    }
    m_changed.notify_all();
    m_interrupt();
    m_thread.join();
    if (dropped == 0)
        return;
    try {
        AppendDebugFormatted(GetLog(), "Routeseek reporting stopped: %1% queued reports are dropped.", dropped);
    } catch (...) {
    }
}

bool ReportingThread::Push(Job job)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A stopping thread refuses jobs too, not only a full queue.
        if (m_isStopping || m_jobs.size() >= QUEUE_LIMIT)
            return false;
        m_jobs.push_back(std::move(job));
    }
    m_changed.notify_all();
    return true;
}

void ReportingThread::WaitUntilIdle()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_isStopping || (m_jobs.empty() && !m_isRunningJob); });
}

void ReportingThread::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_isStopping || !m_jobs.empty(); });
        if (m_isStopping)
            return;
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_isRunningJob = true;
        // Unlocked while the job runs, so that Push and the destructor need not wait for it.
        lock.unlock();
        try {
            job();
        } catch (...) {
            try {
                GetLog().AppendDebug("Routeseek report failed with an unknown error.");
            } catch (...) {
            }
        }
        lock.lock();
        m_isRunningJob = false;
        m_changed.notify_all();
    }
}

} // namespace Routeseek
} // namespace Mods
} // namespace Korvane
