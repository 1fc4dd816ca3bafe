#pragma once

#include "engine/io/ProactorSet.h"
#include "engine/tunnel/OpeningPool.h"
#include "engine/worker/ServerWorker.h"
#include "engine/worker/UpdateHandOff.h"
#include "engine/worker/WorkerTables.h"

#include <ace/Dev_Poll_Reactor.h>
#include <ace/Reactor.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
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
    void RunProactorEvents(Io::Proactor& proactor);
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
    void HandOverConnection(std::shared_ptr<RuleInfo> rule, UniquePtr<Connection> connection,
                            Io::ProactorSet::Lease proactor = nullptr);
    void HandOverTunnel(std::shared_ptr<Tunnel> tunnel);
    void OpenTunnel(const std::shared_ptr<RuleInfo>& rule, SharedPtr<Connection> connection,
                    Io::ProactorSet::Lease proactor = nullptr);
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
    // On the reactor thread. Connections with no handle of their own run on the acceptor's: the tunnels
    // of all of them go to `sharedProactor`, chosen with the first.
    void AcceptConnection(Acceptor& acceptor, const std::shared_ptr<RuleInfo>& rule, Io::Proactor*& sharedProactor);
    Io::ProactorSet::Lease AssignAcceptedProactor(Connection& connection, Io::Proactor*& sharedProactor);
    SharedPtr<Connection> OpenLocalConnection(const RuleEndpoint& ruleEndpoint, const wchar_t* kind,
                                              SharedPtr<const EndpointAddress> address);

    // On the updating thread: a static input opened again while its former tunnel still runs goes to
    // that tunnel's proactor, since both may write to the same device.
    Io::ProactorSet::Lease AssignStaticProactor(const TunnelRule& rule, const RuleEndpoint& input);

    void Shutdown();
    // Once every tunnel has ended on its proactor: the loops stop behind the work those endings posted.
    void StopProactors();

    ServerWorker& owner;
    Singletons::ServerPolicy& server;
    ACE_Dev_Poll_Reactor reactorImplementation;
    ACE_Reactor reactor;
    Io::ProactorSet proactors;
    WorkerTables::RuleTable ruleTable;
    mutable std::shared_mutex tunnelLock;
    WorkerTables::TunnelTable tunnelTable;
    bool servicesThreadRunning = false;
    WorkerTables::CheckingList checkingList;
    bool checkingThreadRunning = false;
    mutable std::shared_mutex ruleLock;
    mutable std::shared_mutex serviceLock;
    WorkerTables::ServiceTable serviceTable;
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
    // The proactors of the static inputs' tunnels, by rule and input UUID; only the updating thread uses it.
    std::map<std::pair<std::wstring, std::wstring>, std::weak_ptr<Io::Proactor>> staticProactors;
};

} // namespace Korvane
