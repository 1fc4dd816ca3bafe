/*
 * Runs the slow part of tunnel opening as jobs of the opening pool. A freshly accepted connection
 * is completed to a read and write pair, made into a tunnel and registered. A tunnel whose set-up
 * failed comes back from RemoveTunnel, gets new connections through Tunnel::Switch and is
 * registered again under the same identifier. Both paths meet in RegisterTunnel, which enters the
 * tunnel in the table before its set-up starts.
 */
#include "engine/Tunnel.h"
#include "engine/worker/WorkerImplementation.h"
#include "foundation/Text.h"

#include <Korvane/Endpoint.h>
#include <Korvane/Log.h>

namespace Korvane {

namespace {

bool IsReadyToRecreate(Connection& connection)
{
    return connection.GetRuleEndpointAddress()->IsReadyToRecreateLocalConnection();
}

} // namespace

void ServerWorker::Implementation::HandOverConnection(std::shared_ptr<RuleInfo> rule, UniquePtr<Connection> connection,
                                                      Io::ProactorSet::Lease proactor)
{
    // Shared so that the job can be copied; the tunnel takes it over when the job runs.
    openingPool.Hand([this, rule = std::move(rule), connection = SharedPtr<Connection>(std::move(connection)),
                      proactor = std::move(proactor)]() mutable {
        // Moves the connection and the lease out of the captures, so the job is good for one run.
        OpenTunnel(rule, std::move(connection), std::move(proactor));
    });
}

// The tunnel has already been erased from the table, so the job's pointer keeps it alive until it
// is registered again or let go.
void ServerWorker::Implementation::HandOverTunnel(std::shared_ptr<Tunnel> tunnel)
{
    openingPool.Queue([this, tunnel = std::move(tunnel)] { ReopenTunnel(tunnel); });
}

void ServerWorker::Implementation::OpenTunnel(const std::shared_ptr<RuleInfo>& rule, SharedPtr<Connection> connection,
                                              Io::ProactorSet::Lease proactor)
{
    const RuleEndpoint& endpoint = connection->GetRuleEndpoint();
    SharedPtr<Connection> read = connection;
    SharedPtr<Connection> write = connection;
    // On a combined endpoint both pointers stay on the same object, which is how the tunnel
    // recognises a combined side. On a split one the accepted connection serves the acceptor's
    // channel and the other channel is opened here.
    if (!endpoint.IsCombined()) {
        if (endpoint.GetReadWriteAcceptor() == Endpoint::ACCEPTOR_READER)
            write = OpenLocalConnection(endpoint, L"write", endpoint.GetWriteAddress());
        else if (endpoint.GetReadWriteAcceptor() == Endpoint::ACCEPTOR_WRITER)
            read = OpenLocalConnection(endpoint, L"read", endpoint.GetReadAddress());
    }
    // Drops this function's extra reference, so that the tunnel takes over the ones it held.
    connection.Reset();
    // A tunnel whose set-up already failed is simply let go.
    RegisterTunnel(std::make_shared<Tunnel>(owner, false, *rule, std::move(read), std::move(write), std::move(proactor)));
}

// Each pass renews what failed and tries to register. A set-up that fails again before
// registration leads to another pass, which can move on to a later destination. Returning without
// registration lets the tunnel go with its job.
void ServerWorker::Implementation::ReopenTunnel(const std::shared_ptr<Tunnel>& tunnel)
{
    Singletons::LogPolicy& log = GetLog();
    for (;;) {
        SharedPtr<Connection> read;
        SharedPtr<Connection> write;
        {
            // These copies live in an inner block so that they are gone before Switch posts the
            // old connections for release on the proactor thread.
            const SharedPtr<Connection> incomingRead = tunnel->GetIncomingRead();
            const SharedPtr<Connection> incomingWrite = tunnel->GetIncomingWrite();
            const RuleEndpoint& endpoint = incomingRead->GetRuleEndpoint();
            if (endpoint.IsCombined()) {
                // If the incoming side is sound, both pointers stay null and Switch keeps the
                // present connections.
                if (incomingRead->IsSetupFailed()) {
                    if (!IsReadyToRecreate(*incomingRead))
                        return;
                    AppendDebugFormatted(log, "Reopening incoming connection (read/write) for tunnel %1%...", tunnel->GetId());
                    read = OpenLocalConnection(endpoint, L"combined", incomingRead->GetRuleEndpointAddress());
                    write = read;
                }
            } else {
                // Only the local channels come back; the one an acceptor made cannot be made again.
                const Endpoint::Acceptor acceptor = endpoint.GetReadWriteAcceptor();
                const bool isReadReopened = acceptor != Endpoint::ACCEPTOR_READER && incomingRead->IsSetupFailed();
                const bool isWriteReopened = acceptor != Endpoint::ACCEPTOR_WRITER && incomingWrite->IsSetupFailed();
                // Both channels are checked before either is opened, so a refusal for one does not
                // leave the other opened for nothing.
                if ((isReadReopened && !IsReadyToRecreate(*incomingRead)) ||
                    (isWriteReopened && !IsReadyToRecreate(*incomingWrite)))
                    return;
                if (isReadReopened) {
                    AppendDebugFormatted(log, "Reopening connection (read) for tunnel %1%...", tunnel->GetId());
                    read = OpenLocalConnection(endpoint, L"read", incomingRead->GetRuleEndpointAddress());
                }
                if (isWriteReopened) {
                    AppendDebugFormatted(log, "Reopening connection (write) for tunnel %1%...", tunnel->GetId());
                    write = OpenLocalConnection(endpoint, L"write", incomingWrite->GetRuleEndpointAddress());
                }
            }
        }
        if (!tunnel->Switch(std::move(read), std::move(write)))
            return;
        if (RegisterTunnel(tunnel))
            return;
    }
}

bool ServerWorker::Implementation::RegisterTunnel(const std::shared_ptr<Tunnel>& tunnel)
{
    Singletons::LogPolicy& log = GetLog();
    {
        std::unique_lock<std::shared_mutex> lock(tunnelLock);
        AppendDebugFormatted(log, "Number of currently open tunnels: %1%.", tunnelTable.size());
        // The table has been emptied for good: the tunnel goes with its job.
        if (IsStopping())
            return false;
        // A connection can fail between opening and this point, when RemoveTunnel would not yet
        // find the tunnel in the table. That failure is picked up here.
        if (tunnel->IsSetupFailed()) {
            AppendDebugFormatted(log, "Closing tunnel %1% - some connections setup was canceled, while opening another.",
                                 tunnel->GetId());
            return false;
        }
        tunnelTable.insert(TunnelEntry{tunnel->GetId(), tunnel->GetRule()->GetUuid(), tunnel});
    }
    try {
        // Runs after the table lock is released: RemoveTunnel, called below on failure, takes the
        // same lock and would block on it.
        tunnel->StartSetup();
    } catch (...) {
        // Forced closing erases the tunnel without queueing it for another opening.
        RemoveTunnel(tunnel->GetId(), true);
        throw;
    }
    return true;
}

} // namespace Korvane
