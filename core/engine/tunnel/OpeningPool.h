#pragma once

#include <Korvane/Export.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace Korvane {

// The threads that open tunnels. A job from the reactor (a new connection) is handed over: to a free
// thread at once, or, while every thread is busy, offered, and the reactor waits until a thread has taken
// it; a job from anywhere else (a tunnel to reopen, a static rule to
// activate again) is queued without waiting, so the proactor thread never blocks. The pool starts with
// two threads and adds one, up to 25, whenever a job waited the growth time of the engine timings; above
// five, a thread idle for the idle time ends. A job's failure is logged on its thread and ends nothing.
// Lock order: hand-over mutex, then job mutex; a job runs under neither. Exported for the core's own tests.
class KORVANE_API OpeningPool
{
public:
    typedef std::function<void()> Job;

    static constexpr unsigned INITIAL_THREADS = 2;
    static constexpr unsigned MAXIMUM_THREADS = 25;
    // Idle threads end only while more than this many exist.
    static constexpr unsigned KEPT_THREADS = 5;

    // Starts the initial threads.
    OpeningPool();
    // Stops and joins; the jobs still queued die here.
    ~OpeningPool();
    OpeningPool(const OpeningPool&) = delete;
    OpeningPool& operator=(const OpeningPool&) = delete;

    // Returns once a thread has taken the job. Offers are taken one at a time. When the pool stops
    // meanwhile, or has stopped, the job dies on the caller's thread.
    void Offer(Job job);
    // Never waits; after Stop the job dies on the caller's thread.
    void Queue(Job job);
    // Queued when a thread is free to take it, so the caller goes on at once; offered when every thread
    // is busy, so that a burst waits at the caller instead of growing a queue.
    void Hand(Job job);
    // Refuses every later job and wakes every thread and a waiting offer. A running job runs to its end.
    // Returns the queued jobs that never ran, so that the caller chooses the thread they die on.
    std::deque<Job> Stop();
    // Waits until every thread has ended; after Stop.
    void Join();

    unsigned GetThreadCount() const;
    // More threads at once, as if as many jobs had waited long; never beyond the maximum.
    void AddThreads(unsigned count);

private:
    typedef std::chrono::steady_clock Clock;

    struct QueuedJob
    {
        Job run;
        Clock::time_point offered;
    };

    bool HasJob() const { return m_isJobOffered || !m_queue.empty(); }
    // Under the job mutex.
    void StartThread();
    void RunThread(std::list<std::thread>::iterator self);

    std::mutex m_handOverMutex;
    mutable std::mutex m_jobMutex;
    // A job was offered or queued, or the pool is stopping.
    std::condition_variable m_jobCondition;
    // The offered job was taken, or the pool is stopping.
    std::condition_variable m_takenCondition;
    // A thread ended.
    std::condition_variable m_endedCondition;

    bool m_isStopping = false;
    bool m_isJobOffered = false;
    QueuedJob m_offered;
    std::deque<QueuedJob> m_queue;

    // Counted here rather than by the threads' presence, so that a thread that decided to end is not
    // counted by the others any more.
    unsigned m_threadCount = 0;
    // Threads waiting for a job.
    std::size_t m_idleThreads = 0;
    std::list<std::thread> m_threads;
    // Threads that ended; they are joined by the next start or by Join.
    std::list<std::thread> m_endedThreads;
};

} // namespace Korvane
