#pragma once

#include "engine/io/Proactor.h"
#include "engine/tunnel/OpeningPool.h"
#include "engine/worker/ServerWorker.h"
#include "engine/worker/UpdateHandOff.h"
#include "engine/worker/WorkerTables.h"

#include <ace/Dev_Poll_Reactor.h>
#include <ace/Reactor.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace Korvane {

class Acceptor;
class AcceptHandler;
class Connection;
class EndpointAddress;
class RuleEndpoint;
class ServiceRule;
class Tunnel;
class TunnelRule;

// Lock order: update mutex, then services and checking mutex, then rule lock, then tunnel or service
// lock. None of the table locks is held across UpdateRule: the updating thread takes them.
class KORVANE_API ServerWorker::Implementation
{
public:
    Implementation(ServerWorker& owner, Singletons::ServerPolicy& server);
    ~Implementation();

    bool IsStopping() const { return stopping.load(); }
    bool IsReactorThread() const { return reactorThreadId.load() == std::this_thread::get_id(); }

    // Thread bodies.
    void RunProactorEvents();
    void RunReactorEvents();
    void RunUpdates();
    void RunServices();
    void RunRulesChecking();

    // On the updating thread.
    bool Update(const Rule& rule);
    bool UpdateTunnelRule(const TunnelRule& rule);
    void ActivateTunnelRule(const TunnelRule& rule, ActiveRule& activeRule, std::vector<TunnelEntry>& staticTunnels,
                            WorkerTables::CheckingList& checkingList);
    bool UpdateServiceRule(const ServiceRule& rule);
    void ActivateServiceRule(const ServiceRule& rule);

    // True when the checking list is not empty after handing its rules over once.
    bool CheckRules();
    // Each under the lock that guards the thread's running flag (service lock, rule lock) held for writing.
    void StartServicesThread();
    void StartCheckingThread();
    void StartPeriodicThread(std::thread& thread, bool& isRunning, void (Implementation::*body)());

    // Waits one period from now; false when the worker began stopping instead. Holds `lock` otherwise.
    bool WaitForNextPass(std::unique_lock<std::mutex>& lock);

    // Jobs of the opening pool. HandOverConnection runs on the reactor thread and returns once a thread
    // has taken the connection; HandOverTunnel never waits.
    void HandOverConnection(std::shared_ptr<RuleInfo> rule, UniquePtr<Connection> connection);
    void HandOverTunnel(std::shared_ptr<Tunnel> tunnel);
    void OpenTunnel(const std::shared_ptr<RuleInfo>& rule, SharedPtr<Connection> connection);
    void ReopenTunnel(const std::shared_ptr<Tunnel>& tunnel);
    // False when a connection of the tunnel failed its set-up meanwhile, or the worker is stopping.
    bool RegisterTunnel(const std::shared_ptr<Tunnel>& tunnel);
    void RemoveTunnel(uint64_t tunnelId, bool forceClosing);
    // Accept handling. Dropping the handler's pointer has the reactor thread remove it, and returns once
    // its acceptor is closed, except on the reactor thread itself, which cannot wait for its own loop.
    std::shared_ptr<AcceptHandler> CreateAcceptHandler(const RuleEndpoint& ruleEndpoint,
                                                       SharedPtr<const EndpointAddress> address,
                                                       std::shared_ptr<RuleInfo> rule);
    void RemoveAcceptHandler(AcceptHandler* handler);
    // On the reactor thread.
    void AcceptConnection(Acceptor& acceptor, const std::shared_ptr<RuleInfo>& rule);
    SharedPtr<Connection> OpenLocalConnection(const RuleEndpoint& ruleEndpoint, const wchar_t* kind,
                                              SharedPtr<const EndpointAddress> address);

    void Shutdown();

    ServerWorker& owner;
    Singletons::ServerPolicy& server;
    ACE_Dev_Poll_Reactor reactorImplementation;
    ACE_Reactor reactor;
    Io::Proactor proactor;
    WorkerTables::RuleTable ruleTable;
    mutable std::shared_mutex tunnelLock;
    WorkerTables::TunnelTable tunnelTable;
    bool servicesThreadRunning = false;
    WorkerTables::CheckingList checkingList;
    bool checkingThreadRunning = false;
    mutable std::shared_mutex ruleLock;
    mutable std::shared_mutex serviceLock;
    WorkerTables::ServiceTable serviceTable;
    std::thread proactorThread;
    std::thread reactorThread;
    std::thread updatingThread;
    std::thread servicesThread;
    std::thread checkingThread;
    std::atomic<std::thread::id> reactorThreadId;
    std::atomic<bool> stopping{false};
    std::recursive_mutex updateMutex;
    UpdateHandOff handOff;
    std::mutex servicesAndCheckingMutex;
    std::condition_variable servicesAndCheckingCondition;
    OpeningPool openingPool;
};

} // namespace Korvane
