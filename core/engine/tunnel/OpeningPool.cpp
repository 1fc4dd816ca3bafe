#include "engine/EngineTimings.h"
#include "engine/Tunnel.h"
#include "engine/worker/WorkerImplementation.h"
#include "foundation/Text.h"

#include <Korvane/Exceptions.h>
#include <Korvane/Log.h>

#include <exception>

namespace Korvane {

namespace {

bool HasJob(const OpeningPool& pool)
{
    return pool.isConnectionOffered || !pool.queue.empty();
}

void RunOpeningJob(const std::function<void()>& job)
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

void ServerWorker::Implementation::HandOverConnection(std::shared_ptr<RuleInfo> rule, UniquePtr<Connection> connection)
{
    OpeningPool& pool = openingPool;
    std::lock_guard<std::mutex> handOver(pool.handOverMutex);
    std::unique_lock<std::mutex> lock(pool.jobMutex);
    if (IsStopping())
        return;
    pool.offeredRule = std::move(rule);
    pool.offeredConnection = std::move(connection);
    pool.connectionOffered = OpeningPool::Clock::now();
    pool.isConnectionOffered = true;
    pool.jobCondition.notify_one();
    pool.takenCondition.wait(lock, [&] { return !pool.isConnectionOffered || IsStopping(); });
    if (!pool.isConnectionOffered)
        return;
    // Stopping: nobody takes it any more, and the connection closes here.
    pool.isConnectionOffered = false;
    std::shared_ptr<RuleInfo> offeredRule = std::move(pool.offeredRule);
    UniquePtr<Connection> offeredConnection = std::move(pool.offeredConnection);
    lock.unlock();
}

void ServerWorker::Implementation::HandOverTunnel(std::shared_ptr<Tunnel> tunnel)
{
    QueueOpeningJob([this, tunnel = std::move(tunnel)] { ReopenTunnel(tunnel); });
}

void ServerWorker::Implementation::QueueOpeningJob(std::function<void()> job)
{
    OpeningPool& pool = openingPool;
    std::lock_guard<std::mutex> lock(pool.jobMutex);
    if (IsStopping())
        return;
    pool.queue.push_back(OpeningPool::QueuedJob{std::move(job), OpeningPool::Clock::now()});
    pool.jobCondition.notify_one();
}

void ServerWorker::Implementation::StartOpeningThread()
{
    OpeningPool& pool = openingPool;
    for (std::thread& ended : pool.endedThreads)
        ended.join();
    pool.endedThreads.clear();
    const auto self = pool.threads.emplace(pool.threads.end());
    *self = std::thread(&Implementation::TunnelOpeningThread, this, self);
    ++pool.threadCount;
}

void ServerWorker::Implementation::TunnelOpeningThread(std::list<std::thread>::iterator self)
{
    Singletons::LogPolicy& log = GetLog();
    log.AppendDebug("Started tunnel opening thread.");
    OpeningPool& pool = openingPool;
    std::unique_lock<std::mutex> lock(pool.jobMutex);
    while (!IsStopping()) {
        if (!HasJob(pool)) {
            const bool isTimedOut = pool.jobCondition.wait_for(lock, GetEngineTimings().openingThreadIdleTime) ==
                                    std::cv_status::timeout;
            if (isTimedOut && !HasJob(pool) && !IsStopping() && pool.threadCount > OpeningPool::KEPT_THREADS) {
                AppendDebugFormatted(log, "Too many threads for tunnel opening (%1%), closing open...", pool.threadCount);
                break;
            }
            continue;
        }

        std::function<void()> job;
        OpeningPool::Clock::time_point offered;
        if (pool.isConnectionOffered) {
            offered = pool.connectionOffered;
            SharedPtr<Connection> connection(std::move(pool.offeredConnection));
            job = [this, rule = std::move(pool.offeredRule), connection]() mutable {
                OpenTunnel(rule, std::move(connection));
            };
            pool.isConnectionOffered = false;
            pool.takenCondition.notify_all();
        } else {
            offered = pool.queue.front().offered;
            job = std::move(pool.queue.front().run);
            pool.queue.pop_front();
        }
        // Every thread was busy for as long as the job waited.
        const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(OpeningPool::Clock::now() - offered);
        AppendDebugFormatted(log, "Waited for opening thread %1% second and %2% microseconds.",
                             int64_t(waited.count() / 1000000), int64_t(waited.count() % 1000000));
        if (waited >= GetEngineTimings().openingPoolGrowthWait && pool.threadCount < OpeningPool::MAXIMUM_THREADS)
            StartOpeningThread();

        lock.unlock();
        RunOpeningJob(job);
        job = nullptr;
        lock.lock();
    }
    --pool.threadCount;
    pool.endedThreads.splice(pool.endedThreads.end(), pool.threads, self);
    pool.endedCondition.notify_all();
}

void ServerWorker::Implementation::WakeOpeningPool()
{
    std::lock_guard<std::mutex> lock(openingPool.jobMutex);
    openingPool.jobCondition.notify_all();
    openingPool.takenCondition.notify_all();
}

void ServerWorker::Implementation::JoinOpeningThreads()
{
    OpeningPool& pool = openingPool;
    std::unique_lock<std::mutex> lock(pool.jobMutex);
    pool.jobCondition.notify_all();
    // A thread busy with a job ends when the job is done.
    pool.endedCondition.wait(lock, [&] { return pool.threads.empty(); });
    std::list<std::thread> ended;
    ended.swap(pool.endedThreads);
    lock.unlock();
    for (std::thread& thread : ended)
        thread.join();
}

} // namespace Korvane
