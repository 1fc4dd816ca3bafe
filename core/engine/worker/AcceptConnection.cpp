#include "engine/tunnel/TunnelTexts.h"
#include "engine/worker/WorkerImplementation.h"

#include <Korvane/Acceptor.h>
#include <Korvane/Connection.h>
#include <Korvane/IoHandleInfo.h>

namespace Korvane {

namespace {

std::string DescribeRemote(Connection& connection)
{
    const UniquePtr<EndpointAddress> remote = connection.GetRemoteAddress();
    return remote ? DescribeAddress(*remote) : std::string("<unknown>");
}

} // namespace

void ServerWorker::Implementation::AcceptConnection(Acceptor& acceptor, const std::shared_ptr<RuleInfo>& rule,
                                                    Io::Proactor*& sharedProactor)
{
    if (acceptor.TryToAttach())
        return;
    Singletons::LogPolicy& log = GetLog();
    log.AppendDebug("Incoming connection detected, initializing tunnel...");
    UniquePtr<Connection> connection = acceptor.Accept();
    std::string expectedPeer;
    if (!acceptor.IsFromExpectedPeer(*connection, expectedPeer)) {
        // Closed before it counts: the rule keeps waiting for its peer.
        if (log.IsWarnsRegistrationOn())
            log.AppendWarn("Rule " + Ansi(rule->rule->GetUuid()) + " has closed a connection from " +
                           DescribeRemote(*connection) + ": only " + expectedPeer + " may connect.");
        return;
    }
    if (connection->IsOneWay()) {
        if (log.IsDebugRegistrationOn())
            AppendDebugFormatted(log, "One-way connection %1% -> %2% is completed.", DescribeRemote(*connection),
                                 DescribeAddress(*connection->GetRuleEndpointAddress()));
        return;
    }
    const uint64_t limit = rule->rule->GetAcceptedConnectionsLimit();
    bool isLimitReached = false;
    if (limit != 0) {
        const uint64_t accepted = ++rule->acceptedConnections;
        // The rule is on its way out: the connections after the last one it serves are refused.
        if (accepted > limit)
            return;
        isLimitReached = accepted == limit;
    }
    Io::ProactorSet::Lease proactor = AssignAcceptedProactor(*connection, sharedProactor);
    HandOverConnection(rule, std::move(connection), std::move(proactor));
    if (!isLimitReached)
        return;
    // Deleted off the reactor thread: an update running meanwhile holds the rule lock and waits for this
    // thread to close the rule's acceptors.
    const BasicString<wchar_t> uuid = rule->rule->GetUuid();
    AppendDebugFormatted(log, "Rule %1% will be deleted as max connection number has been exceed for it.", Ansi(uuid));
    openingPool.Queue([this, uuid] { owner.DeleteRule(uuid); });
}

// A connection without a handle of its own (a datagram sender of a UDP input) writes through the
// acceptor's: all of them run on one proactor. The others are left to the tunnel's assignment.
Io::ProactorSet::Lease ServerWorker::Implementation::AssignAcceptedProactor(Connection& connection,
                                                                          Io::Proactor*& sharedProactor)
{
    if (connection.GetIoHandle().handle != ACE_INVALID_HANDLE)
        return nullptr;
    Io::ProactorSet::Lease proactor = sharedProactor != nullptr ? proactors.Assign(*sharedProactor) : proactors.Assign();
    sharedProactor = proactor.get();
    return proactor;
}

} // namespace Korvane
