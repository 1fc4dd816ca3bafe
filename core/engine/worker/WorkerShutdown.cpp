#include "engine/worker/WorkerImplementation.h"

#include <deque>
#include <memory>

namespace Korvane {

namespace {

void Join(std::thread& thread)
{
    if (thread.joinable())
        thread.join();
}

} // namespace

// Every step returns by itself: the flag is set before any lock is taken, so that a hand-off started
// from now on fails at once, and the periodic threads never wait for the update mutex while holding their
// own mutex.
void ServerWorker::Implementation::Shutdown()
{
    stopping = true;
    // A hand-over from now on fails at once, and a reactor waiting for its own returns. The jobs that
    // never ran hold tunnels: they end on the proactor thread with the others.
    auto queuedJobs = std::make_shared<std::deque<OpeningPool::Job>>(openingPool.Stop());
    {
        // An update in flight ends first; no new one starts.
        std::lock_guard<std::recursive_mutex> updates(updateMutex);
        WorkerTables::ServiceTable services;
        {
            // Waits for a services pass, so no DoWork runs on a released service.
            std::lock_guard<std::mutex> periodic(servicesAndCheckingMutex);
            {
                std::unique_lock<std::shared_mutex> rules(ruleLock);
                checkingList.clear();
            }
            {
                std::unique_lock<std::shared_mutex> lock(serviceLock);
                serviceTable.swap(services);
            }
            servicesAndCheckingCondition.notify_all();
        }
        handOff.Shutdown();
    }
    // The updating thread alone starts the periodic threads: once it has gone, their handles stay put.
    Join(updatingThread);
    {
        std::unique_lock<std::shared_mutex> rules(ruleLock);
        ruleTable.clear();
    }
    reactor.end_reactor_event_loop();

    // Tunnels end on the proactor thread, where their connections run, and before its loop stops; so do
    // the tunnels queued for reopening.
    auto tunnels = std::make_shared<WorkerTables::TunnelTable>();
    {
        std::unique_lock<std::shared_mutex> lock(tunnelLock);
        tunnels->swap(tunnelTable);
    }
    // A released tunnel posts the release of its connections, and they post their deletion: the loop
    // stops behind both.
    proactor.Post([this, tunnels = std::move(tunnels), queuedJobs = std::move(queuedJobs)] {
        tunnels->clear();
        queuedJobs->clear();
        proactor.Post([this] { proactor.Post([this] { proactor.Stop(); }); });
    });

    Join(proactorThread);
    Join(reactorThread);
    Join(servicesThread);
    Join(checkingThread);
    openingPool.Join();
}

} // namespace Korvane
