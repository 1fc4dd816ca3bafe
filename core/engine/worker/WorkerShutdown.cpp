#include "engine/Tunnel.h"
#include "engine/worker/WorkerImplementation.h"

#include <atomic>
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

    // Each tunnel ends on its own proactor's thread, where its connections run, before that loop stops;
    // the tunnels queued for reopening end on the first one, and post their connections' release to
    // their own. Every loop stops once all of these endings have run.
    WorkerTables::TunnelTable tunnels;
    {
        std::unique_lock<std::shared_mutex> lock(tunnelLock);
        tunnels.swap(tunnelTable);
    }
    const unsigned count = proactors.GetCount();
    std::vector<std::shared_ptr<std::vector<std::shared_ptr<Tunnel>>>> ending(count);
    for (auto& group : ending)
        group = std::make_shared<std::vector<std::shared_ptr<Tunnel>>>();
    for (const TunnelEntry& entry : tunnels) {
        unsigned index = 0;
        while (index + 1 < count && &proactors.Get(index) != &entry.tunnel->GetProactor())
            ++index;
        ending[index]->push_back(entry.tunnel);
    }
    tunnels.clear();
    auto left = std::make_shared<std::atomic<unsigned>>(count);
    for (unsigned i = 0; i < count; ++i) {
        auto jobs = i == 0 ? std::move(queuedJobs) : nullptr;
        proactors.Get(i).Post([this, group = std::move(ending[i]), jobs = std::move(jobs), left] {
            group->clear();
            if (jobs)
                jobs->clear();
            if (--*left == 0)
                StopProactors();
        });
    }

    proactors.Join();
    Join(reactorThread);
    Join(servicesThread);
    Join(checkingThread);
    openingPool.Join();
}

// A released tunnel posts the release of its connections, and they post their deletion: each loop's
// stopper is scheduled behind both.
void ServerWorker::Implementation::StopProactors()
{
    for (unsigned i = 0; i < proactors.GetCount(); ++i) {
        Io::Proactor& proactor = proactors.Get(i);
        proactor.Post([&proactor] { proactor.Post([&proactor] { proactor.ScheduleStop(); }); });
    }
}

} // namespace Korvane
