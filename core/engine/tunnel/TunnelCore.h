#pragma once

#include "engine/io/ProactorSet.h"
#include "engine/worker/ServerWorker.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace Korvane {

class Tunnel;

// What a tunnel's signals need while connections still hold them: the identifier, the worker and the
// closure count. It outlives the tunnel, so a connection that reports late never reaches freed memory;
// "Closed tunnel" is written once the tunnel's connections are released and every counted one has
// reported its closure. It holds the tunnel's lease on its proactor, so the tunnel counts there until
// its last connection is gone.
class TunnelCore
{
public:
    TunnelCore(ServerWorker::Implementation& worker, uint64_t id, Tunnel& tunnel, Io::ProactorSet::Lease proactor);

    uint64_t GetId() const { return m_id; }
    ServerWorker::Implementation& GetWorker() const { return m_worker; }
    // The tunnel's proactor, and the worker's stopping flag.
    Io::Proactor& GetProactor() const { return *m_proactor; }
    const Io::ProactorSet::Lease& GetProactorLease() const { return m_proactor; }
    bool IsWorkerStopping() const;
    // Has the worker remove the tunnel, as its connections' closing does.
    void RemoveTunnel();

    void AddConnections(unsigned count) { m_connections += count; }
    unsigned GetConnections() const { return m_connections; }

    // Forwarded to the tunnel while it lives.
    void OnConnectionSetupCompleted(uint64_t connectionId);
    void OnConnectionClose(uint64_t connectionId);
    void OnConnectionClosed(uint64_t connectionId);

    // Guards the tunnel's connections and set-up list against forwarded set-up completions.
    std::unique_lock<std::mutex> LockTunnelState() { return std::unique_lock<std::mutex>(m_tunnelMutex); }

    // The tunnel is going: waits for a forwarded call in flight, later ones are dropped.
    void Detach();
    // On the proactor thread, once the tunnel's last references to its connections are gone.
    void OnReleased();

private:
    void CountClosure(uint64_t connectionId);
    void LogClosedWhenDone();

    const uint64_t m_id;
    ServerWorker::Implementation& m_worker;
    const Io::ProactorSet::Lease m_proactor;
    std::mutex m_tunnelMutex;
    Tunnel* m_tunnel;
    std::atomic<unsigned> m_connections{0};
    std::atomic<long> m_closed{0};
    std::atomic<bool> m_isReleased{false};
    std::atomic<bool> m_isClosedLogged{false};
};

} // namespace Korvane
