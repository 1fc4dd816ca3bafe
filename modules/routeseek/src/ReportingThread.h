#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace Korvane {
namespace Mods {
namespace Routeseek {

// Runs queued jobs one after another on a thread of its own, so that callers on the engine's I/O threads
// never wait for an exchange with the service.
class ReportingThread
{
public:
    typedef std::function<void()> Job;

    static const std::size_t QUEUE_LIMIT = 256;

    // `interrupt` makes a running job end at once; the destructor calls it.
    explicit ReportingThread(std::function<void()> interrupt);
    // Interrupts the running job, drops what is still queued with a debug line and joins the thread.
    ~ReportingThread();
    ReportingThread(const ReportingThread&) = delete;
    ReportingThread& operator=(const ReportingThread&) = delete;

    // False, and the job dropped, when the queue is full.
    bool Push(Job job);
    // Returns once the queue is empty and no job runs.
    void WaitUntilIdle();

private:
    void Run();

    const std::function<void()> m_interrupt;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs;
    bool m_isRunningJob = false;
    bool m_isStopping = false;
    std::thread m_thread;
};

} // namespace Routeseek
} // namespace Mods
} // namespace Korvane
