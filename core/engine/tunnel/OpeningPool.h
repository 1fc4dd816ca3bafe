#pragma once

#include "engine/worker/ServerWorker.h"

#include <Korvane/Connection.h>
#include <Korvane/Pointers.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace Korvane {

// The state of the tunnel-opening pool. Jobs from the reactor (a new connection) are offered one at a
// time and the reactor waits until a thread has taken its job; jobs from anywhere else (a tunnel to
// reopen, a static rule to activate again) are queued without waiting, so the proactor thread never
// blocks. Lock order: hand-over mutex, then job mutex; no tunnel or rule lock is taken under either.
struct OpeningPool
{
    typedef std::chrono::steady_clock Clock;

    static const unsigned INITIAL_THREADS = 2;
    static const unsigned MAXIMUM_THREADS = 25;
    // Idle threads end only while more than this many exist.
    static const unsigned KEPT_THREADS = 5;

    struct QueuedJob
    {
        std::function<void()> run;
        Clock::time_point offered;
    };

    std::mutex handOverMutex;
    std::mutex jobMutex;
    // A job was offered or queued, or the worker is stopping.
    std::condition_variable jobCondition;
    // The offered connection was taken, or the worker is stopping.
    std::condition_variable takenCondition;
    // An opening thread ended.
    std::condition_variable endedCondition;

    bool isConnectionOffered = false;
    std::shared_ptr<ServerWorker::RuleInfo> offeredRule;
    UniquePtr<Connection> offeredConnection;
    Clock::time_point connectionOffered;
    std::deque<QueuedJob> queue;

    // Counted here rather than by the threads' presence, so that a thread that decided to end is not
    // counted by the others any more.
    unsigned threadCount = 0;
    std::list<std::thread> threads;
    // Threads that ended; they are joined by the next start or at shutdown.
    std::list<std::thread> endedThreads;
};

} // namespace Korvane
