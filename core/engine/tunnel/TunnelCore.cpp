/*
 * Keeps what has to outlive a tunnel while its connections close: its id, its proactor lease and
 * the count of closures. Setup completions reach the tunnel through a pointer that Detach clears
 * under m_tunnelMutex. The closing record is written once, after the release and the last closure,
 * whichever comes later.
 */
#include "engine/tunnel/TunnelCore.h"

#include "engine/Tunnel.h"
#include "engine/worker/WorkerImplementation.h"

#include <Korvane/Log.h>

namespace Korvane {

TunnelCore::TunnelCore(ServerWorker::Implementation& worker, uint64_t id, Tunnel& tunnel,
                       Io::ProactorSet::Lease proactor)
    : m_id(id), m_worker(worker), m_proactor(proactor ? std::move(proactor) : worker.proactors.Assign()), m_tunnel(&tunnel)
{
}

bool TunnelCore::IsWorkerStopping() const
{
    return m_worker.IsStopping();
}

void TunnelCore::RemoveTunnel()
{
    m_worker.RemoveTunnel(m_id, false);
}

void TunnelCore::OnConnectionSetupCompleted(uint64_t connectionId)
{
    // Held through the call, so Detach, and with it the tunnel's destructor, waits until the
    // completion has returned.
    std::lock_guard<std::mutex> lock(m_tunnelMutex);
    if (m_tunnel != nullptr)
        m_tunnel->OnConnectionSetupCompleted(connectionId);
}

void TunnelCore::OnConnectionClose(uint64_t connectionId)
{
    CountClosure(connectionId);
    RemoveTunnel();
}

void TunnelCore::OnConnectionClosed(uint64_t connectionId)
{
    CountClosure(connectionId);
}

void TunnelCore::Detach()
{
    std::lock_guard<std::mutex> lock(m_tunnelMutex);
    m_tunnel = nullptr;
}

void TunnelCore::OnReleased()
{
    m_isReleased = true;
    LogClosedWhenDone();
}

void TunnelCore::CountClosure(uint64_t connectionId)
{
    const long closed = ++m_closed;
    AppendDebugFormatted(GetLog(), "Connection %4% closed in tunnel %1% (connections: %2%, already closed: %3%).",
                         m_id, m_connections.load(), closed, connectionId);
    LogClosedWhenDone();
}

void TunnelCore::LogClosedWhenDone()
{
    // The exchange stands last so that the mark is set only when the other two conditions are met.
    // With two connections and the release first, the first closure stops at 1 < 2, and the second
    // finds 2 < 2 false and logs.
    if (!m_isReleased || m_closed < long(m_connections) || m_isClosedLogged.exchange(true))
        return;
    try {
        Singletons::LogPolicy& log = GetLog();
        if (log.IsInfoRegistrationOn())
            log.AppendInfo("Closed tunnel " + std::to_string(m_id) + ".");
    } catch (...) {
        // The closing record is the last thing a tunnel does; a failure to write it changes nothing.
    }
}

} // namespace Korvane
