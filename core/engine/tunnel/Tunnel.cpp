/*
 * Joins an incoming connection pair to the outcoming pair it creates, starts their setup, and
 * begins reading once the last setup has completed. Completions come in through TunnelCore, which
 * is shared and may outlive the tunnel; its state lock keeps a completion and the tunnel's
 * destruction apart. Teardown detaches the core, cuts the data slots, and then posts the
 * connections to the proactor thread to be released there.
 */
#include "engine/Tunnel.h"

#include "engine/TunnelBuffer.h"
#include "engine/io/Proactor.h"
#include "engine/tunnel/TunnelConnectionSignal.h"
#include "engine/tunnel/TunnelCore.h"
#include "engine/worker/WorkerTables.h"

#include <Korvane/Log.h>

namespace Korvane {

namespace {

std::shared_ptr<const Collection<RuleEndpoint>> CopyDestinations(const ServerWorker::RuleInfo& rule)
{
    Lock lock(*rule.ruleMutex);
    return std::make_shared<const Collection<RuleEndpoint>>(rule.rule->GetDestinations());
}

// Each connection of a side once, even when one connection is both the read and the write one.
template <typename Function>
void ForEachDistinct(const SharedPtr<Connection>& read, const SharedPtr<Connection>& write, Function function)
{
    if (read)
        function(*read);
    if (write && write.Get() != read.Get())
        function(*write);
}

} // namespace

// Leaves the tunnel without a core, so methods that lock or ask the core must not be called on it;
// the destructor and GetProactorLease check for this.
Tunnel::Tunnel() : m_isStatic(false), m_worker(nullptr), m_completed(0), m_destination(0) {}

Tunnel::Tunnel(ServerWorker& worker, bool isStatic, const ServerWorker::RuleInfo& rule,
               SharedPtr<Connection> incomingRead, SharedPtr<Connection> incomingWrite, Io::ProactorSet::Lease proactor)
    : m_isStatic(isStatic),
      m_worker(&worker),
      m_rule(rule.rule),
      m_destinations(CopyDestinations(rule)),
      m_core(std::make_shared<TunnelCore>(worker.GetImplementation(), GetInstanceId(), *this, std::move(proactor))),
      m_completed(0),
      m_buffer(std::make_shared<TunnelBuffer>()),
      m_incoming{std::move(incomingRead), std::move(incomingWrite)},
      m_destination(0)
{
    try {
        m_outcoming = CreateOutcomingConnections(m_destination);
        GetLog().AppendDebug("Outcoming connection created.");
        OpenConnections();
    } catch (...) {
        // No destructor runs when a constructor throws, so its work is done here. Detaching comes
        // first, so that a later completion finds no tunnel instead of a half-built one.
        m_core->Detach();
        ReleaseOnProactor(false);
        throw;
    }
}

Tunnel::~Tunnel()
{
    if (!m_core)
        return;
    m_core->Detach();
    try {
        // Blocks that arrive before the posted release runs must no longer reach the slots; the
        // close slots stay connected so that closures are still reported.
        m_incomingSignal->DisconnectDataSlots();
        m_outcomingSignal->DisconnectDataSlots();
    } catch (...) {
        // The signals go with the release below either way.
    }
    ReleaseOnProactor(true);
}

// Completions of these connections may be running on the tunnel's proactor thread right now, possibly in the very
// call that dropped the tunnel: the connections are let go there, after it has returned.
void Tunnel::ReleaseOnProactor(bool isCreated)
{
    struct Held
    {
        std::vector<SharedPtr<Listener>> listeners;
        ConnectionPair incoming;
        ConnectionPair outcoming;
        std::shared_ptr<TunnelBuffer> buffer;
        SharedPtr<TunnelConnectionSignal> incomingSignal;
        SharedPtr<TunnelConnectionSignal> outcomingSignal;
        SharedPtr<TunnelRule> rule;
        std::shared_ptr<const Collection<RuleEndpoint>> destinations;
    };
    auto held = std::make_shared<Held>(Held{std::move(m_listeners), std::move(m_incoming), std::move(m_outcoming),
                                            std::move(m_buffer), std::move(m_incomingSignal),
                                            std::move(m_outcomingSignal), std::move(m_rule),
                                            std::move(m_destinations)});
    // Emptied before the post, since the proactor thread may let the connections go at once.
    m_setupList.clear();
    // Captures the core and not `this`, because the tunnel may be gone when this runs; the core
    // also keeps the proactor leased until then.
    m_core->GetProactor().Post([held, core = m_core, isCreated] {
        // A stopping engine does not wait for pending writes: the loop ends right after.
        if (core->IsWorkerStopping()) {
            ForEachDistinct(held->incoming.read, held->incoming.write, [](Connection& c) { c.SetForceClosingMode(); });
            ForEachDistinct(held->outcoming.read, held->outcoming.write, [](Connection& c) { c.SetForceClosingMode(); });
        }
        held->listeners.clear();
        held->incoming = ConnectionPair();
        held->outcoming = ConnectionPair();
        // A tunnel that failed to open skips this, and with it the mark that the core's closing
        // record waits for.
        if (isCreated)
            core->OnReleased();
    });
}

Io::Proactor& Tunnel::GetProactor() const
{
    return m_core->GetProactor();
}

Io::ProactorSet::Lease Tunnel::GetProactorLease() const
{
    return m_core ? m_core->GetProactorLease() : nullptr;
}

std::shared_ptr<TunnelBuffer> Tunnel::GetBuffer() const
{
    return m_buffer;
}

SharedPtr<Connection> Tunnel::GetIncomingRead() const
{
    return m_incoming.read;
}

SharedPtr<Connection> Tunnel::GetIncomingWrite() const
{
    return m_incoming.write;
}

void Tunnel::StartSetup()
{
    std::vector<Connection*> connections;
    {
        std::unique_lock<std::mutex> lock = m_core->LockTunnelState();
        // The copy allows the loop below to run without the lock, but its pointers own nothing:
        // the connections must stay alive until the loop ends.
        connections.assign(m_setupList.begin(), m_setupList.end());
    }
    AppendDebugFormatted(GetLog(), "Starting setup %1% connections in tunnel %2%...", connections.size(), GetId());
    // A connection without a handshake completes right here, and its completion takes the state lock.
    for (Connection* connection : connections)
        connection->StartSetup();
}

bool Tunnel::IsSetupFailed() const
{
    std::unique_lock<std::mutex> lock = m_core->LockTunnelState();
    for (const SharedPtr<Connection>* connection :
         {&m_incoming.read, &m_incoming.write, &m_outcoming.read, &m_outcoming.write})
        if (*connection && (*connection)->IsSetupFailed())
            return true;
    return false;
}

void Tunnel::SetForceClosingMode()
{
    std::unique_lock<std::mutex> lock = m_core->LockTunnelState();
    ForEachDistinct(m_incoming.read, m_incoming.write, [](Connection& c) { c.SetForceClosingMode(); });
    ForEachDistinct(m_outcoming.read, m_outcoming.write, [](Connection& c) { c.SetForceClosingMode(); });
}

// Under the core's state lock.
void Tunnel::OnConnectionSetupCompleted(uint64_t connectionId)
{
    // Counts completions without looking at ids, so a connection must report once. With three
    // connections listed, the first two completions only log, and the third makes 3 >= 3 true and
    // starts the reading.
    ++m_completed;
    AppendDebugFormatted(GetLog(), "Connection %4% setup completed in tunnel %1% (connections: %2%, already completed: %3%).",
                         GetId(), m_setupList.size(), m_completed, connectionId);
    if (m_completed >= m_setupList.size())
        StartRead();
}

// Waiting for the last setup keeps a fast side from passing blocks to a connection still in its
// handshake. The state lock is held here, so nothing called from here may take it again on this
// thread.
void Tunnel::StartRead()
{
    ForEachDistinct(m_incoming.read, m_incoming.write, [](Connection& c) { c.StartReadRemote(); });
    ForEachDistinct(m_outcoming.read, m_outcoming.write, [](Connection& c) { c.StartReadRemote(); });
    AppendDebugFormatted(GetLog(), "Started reading data for tunnel %1%.", GetId());
}

} // namespace Korvane
