/*
 * Runs tunnel-opening jobs on threads whose number grows when jobs wait too long and shrinks when
 * threads stay idle. A job comes in through the single slot m_offered, whose caller waits, or
 * through m_queue, whose caller goes on; RunThread empties the slot first. An ending thread moves
 * its own handle to m_endedThreads for another thread to join. Stop has to come before Join, which
 * waits for m_threads to become empty.
 */
#include "engine/tunnel/OpeningPool.h"

#include "engine/EngineTimings.h"
#include "foundation/Text.h"

#include <Korvane/Exceptions.h>
#include <Korvane/Log.h>

#include <cstdint>
#include <exception>
#include <utility>

namespace Korvane {

namespace {

void RunOpeningJob(const OpeningPool::Job& job)
{
    Singletons::LogPolicy& log = GetLog();
    try {
        job();
    } catch (const LocalException& e) {
        log.AppendError("Could not open tunnel: " + Ansi(e.GetWhat()) + ".");
    } catch (const std::exception& e) {
        log.AppendSystemError(std::string("Could not open tunnel: ") + e.what() + ".");
    } catch (...) {
        log.AppendSystemError("Unknown system error occurred in tunnel opening thread.");
    }
}

} // namespace

OpeningPool::OpeningPool()
{
    try {
        std::lock_guard<std::mutex> lock(m_jobMutex);
        for (unsigned i = 0; i < INITIAL_THREADS; ++i)
            StartThread();
    } catch (...) {
        // No destructor runs for a pool whose constructor throws: the threads already started end here.
        Stop();
        Join();
        throw;
    }
}

OpeningPool::~OpeningPool()
{
    Stop();
    Join();
}

void OpeningPool::Offer(Job job)
{
    // Held until the job is taken or the pool stops, so a second caller cannot overwrite the one
    // slot while this one waits with the job mutex released.
    std::lock_guard<std::mutex> handOver(m_handOverMutex);
    std::unique_lock<std::mutex> lock(m_jobMutex);
    if (m_isStopping)
        return;
    m_offered = QueuedJob{std::move(job), Clock::now()};
    m_isJobOffered = true;
    m_jobCondition.notify_one();
    m_takenCondition.wait(lock, [this] { return !m_isJobOffered || m_isStopping; });
    if (!m_isJobOffered)
        return;
    // Stopping: nobody takes it any more, and it dies here, outside the lock.
    m_isJobOffered = false;
    QueuedJob untaken = std::move(m_offered);
    lock.unlock();
}

void OpeningPool::Queue(Job job)
{
    std::lock_guard<std::mutex> lock(m_jobMutex);
    if (m_isStopping)
        return;
    m_queue.push_back(QueuedJob{std::move(job), Clock::now()});
    m_jobCondition.notify_one();
}

void OpeningPool::Hand(Job job)
{
    {
        std::lock_guard<std::mutex> lock(m_jobMutex);
        if (m_isStopping)
            return;
        // A notified thread counts as idle until it wakes, so the jobs already waiting are set
        // against the idle threads: with two idle and one queued, 2 > 1 queues this job, and the
        // next finds 2 > 2 false and is offered.
        if (m_idleThreads > m_queue.size() + (m_isJobOffered ? 1 : 0)) {
            m_queue.push_back(QueuedJob{std::move(job), Clock::now()});
            m_jobCondition.notify_one();
            return;
        }
    }
    Offer(std::move(job));
}

std::deque<OpeningPool::Job> OpeningPool::Stop()
{
    std::deque<QueuedJob> queued;
    {
        std::lock_guard<std::mutex> lock(m_jobMutex);
        m_isStopping = true;
        queued.swap(m_queue);
        m_jobCondition.notify_all();
        m_takenCondition.notify_all();
    }
    std::deque<Job> jobs;
    for (QueuedJob& job : queued)
        jobs.push_back(std::move(job.run));
    return jobs;
}

void OpeningPool::Join()
{
    // Not for a pool thread: its own entry stays in m_threads while its job runs, so the wait
    // would not end.
    std::unique_lock<std::mutex> lock(m_jobMutex);
    // A thread busy with a job ends when the job is done.
    m_endedCondition.wait(lock, [this] { return m_threads.empty(); });
    std::list<std::thread> ended;
    ended.swap(m_endedThreads);
    lock.unlock();
    for (std::thread& thread : ended)
        thread.join();
}

unsigned OpeningPool::GetThreadCount() const
{
    std::lock_guard<std::mutex> lock(m_jobMutex);
    return m_threadCount;
}

void OpeningPool::AddThreads(unsigned count)
{
    std::lock_guard<std::mutex> lock(m_jobMutex);
    for (unsigned i = 0; i < count && !m_isStopping && m_threadCount < MAXIMUM_THREADS; ++i)
        StartThread();
}

void OpeningPool::StartThread()
{
    // These threads listed themselves under the job mutex and released it as they ended, so
    // joining them with the mutex held cannot deadlock.
    for (std::thread& ended : m_endedThreads)
        ended.join();
    m_endedThreads.clear();
    // The entry comes first because the thread needs an iterator to it; the new thread waits for
    // the caller's job mutex before using it. If the start fails the entry must go, or Join would
    // wait for a thread that never ran.
    const auto self = m_threads.emplace(m_threads.end());
    try {
        *self = std::thread(&OpeningPool::RunThread, this, self);
    } catch (...) {
        m_threads.erase(self);
        throw;
    }
    ++m_threadCount;
}

void OpeningPool::RunThread(std::list<std::thread>::iterator self)
{
    Singletons::LogPolicy& log = GetLog();
    log.AppendDebug("Started tunnel opening thread.");
    std::unique_lock<std::mutex> lock(m_jobMutex);
    while (!m_isStopping) {
        if (!HasJob()) {
            ++m_idleThreads;
            const bool isTimedOut =
                m_jobCondition.wait_for(lock, GetEngineTimings().openingThreadIdleTime) == std::cv_status::timeout;
            --m_idleThreads;
            // A job may have come between the timeout and getting the mutex back. With six idle
            // threads, the first to time out lowers the count to five, and the next finds 5 > 5
            // false and stays.
            if (isTimedOut && !HasJob() && !m_isStopping && m_threadCount > KEPT_THREADS) {
                AppendDebugFormatted(log, "Too many threads for tunnel opening (%1%), closing open...", m_threadCount);
                break;
            }
            continue;
        }

        QueuedJob job;
        if (m_isJobOffered) {
            job = std::move(m_offered);
            m_isJobOffered = false;
            m_takenCondition.notify_all();
        } else {
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // Every thread was busy for as long as the job waited.
        const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - job.offered);
        AppendDebugFormatted(log, "Waited for opening thread %1% second and %2% microseconds.",
                             int64_t(waited.count() / 1000000), int64_t(waited.count() % 1000000));
        if (waited >= GetEngineTimings().openingPoolGrowthWait && m_threadCount < MAXIMUM_THREADS)
            StartThread();

        lock.unlock();
        RunOpeningJob(job.run);
        // Destroys what the job captured while the mutex is free, so a destructor there may call
        // the pool.
        job.run = nullptr;
        lock.lock();
    }
    --m_threadCount;
    m_endedThreads.splice(m_endedThreads.end(), m_threads, self);
    m_endedCondition.notify_all();
}

} // namespace Korvane
