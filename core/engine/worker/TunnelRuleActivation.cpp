/*
 * Turns the inputs of one tunnel rule into open endpoints. ActivateTunnelRule copies the rule into
 * a shared RuleInfo, creates its filters and takes the inputs in order: AcceptingAddress decides
 * whether an input gets an accept handler or has its connections opened at once. Handlers and
 * tunnels go into the caller's containers, and UpdateTunnelRule moves them into the worker's
 * tables afterwards. AssignStaticProactor picks the event loop for an input opened at once and
 * remembers it in staticProactors, which needs no lock because only the updating thread uses it.
 */
#include "engine/Tunnel.h"
#include "engine/tunnel/TunnelTexts.h"
#include "engine/worker/AcceptHandler.h"
#include "engine/worker/WorkerImplementation.h"
#include "model/ModulesFactory.h"
#include "model/ResourceIdentifier.h"
#include "model/RuleAddresses.h"

#include <Korvane/Endpoint.h>
#include <Korvane/Exceptions.h>

namespace Korvane {

namespace {

// The address an input accepts on, or none for an input the engine opens itself.
SharedPtr<const EndpointAddress> AcceptingAddress(const RuleEndpoint& input)
{
    if (input.IsCombined()) {
        if (!input.IsCombinedAcceptor())
            return SharedPtr<const EndpointAddress>();
        return RequireAddress(input.GetCombinedAddress());
    }
    switch (input.GetReadWriteAcceptor()) {
    case Endpoint::ACCEPTOR_READER:
        return RequireAddress(input.GetReadAddress());
    case Endpoint::ACCEPTOR_WRITER:
        return RequireAddress(input.GetWriteAddress());
    default:
        return SharedPtr<const EndpointAddress>();
    }
}

} // namespace

// Opens the rule's inputs: accepting ones as acceptors on the reactor (into `activeRule`), the others as
// static tunnels (into `staticTunnels`), and puts the rule on `checkingList` when a static input fails.
// Runs under the rule lock, without the tunnel lock.
void ServerWorker::Implementation::ActivateTunnelRule(const TunnelRule& rule, ActiveRule& activeRule,
                                                      std::vector<TunnelEntry>& staticTunnels,
                                                      WorkerTables::CheckingList& checkingList)
{
    Singletons::LogPolicy& log = GetLog();
    auto info = std::make_shared<RuleInfo>();
    // The caller keeps ownership of `rule`, while accept handlers hold `info` after this call, so
    // they need a copy of their own.
    info->rule = SharedPtr<TunnelRule>(new TunnelRule(rule));
    ReadRuleAddresses(*info->rule);
    info->ruleMutex = SharedPtr<RecursiveMutex>(new RecursiveMutex);
    GetModulesFactory().CreateFilters(info->filters, info->rule, info->ruleMutex);
    // Filters change the rule under this mutex: not while its inputs open.
    Lock ruleMutexLock(*info->ruleMutex);
    Collection<RuleEndpoint>& inputs = info->rule->GetInputs();
    for (uint32_t i = 0; i < inputs.GetSize(); ++i) {
        const RuleEndpoint& input = inputs[i];
        const SharedPtr<const EndpointAddress> accepting = AcceptingAddress(input);
        if (accepting && !accepting->IsHasMultiClientsType()) {
            log.AppendError("Could not open endpoint for tunnel entrance " + DescribeAddress(*accepting) +
                            ": endpoint with such type could not be accessible.");
            // Ends the activation for the remaining inputs too. Inputs opened before stay in the
            // caller's containers: with three inputs and the second refused here, at most one is
            // counted as opened, and UpdateTunnelRule returns false.
            return;
        }
        {
            // Read lock for the count alone, released before any endpoint opens. The new static
            // tunnels are not in the table yet, hence the sum: 5 in the table and 2 opened here
            // are logged as 7.
            std::shared_lock<std::shared_mutex> tunnels(tunnelLock);
            AppendDebugFormatted(log, "Number of currently open tunnels: %1%.", tunnelTable.size() + staticTunnels.size());
        }
        if (accepting) {
            try {
                activeRule.endpoints.insert(OpenedEndpoint{input.GetUuid(), CreateAcceptHandler(input, accepting, info)});
            } catch (const ConnectionException& e) {
                // A failed acceptor is logged and the loop goes on; unlike a failed static input,
                // it does not put the rule on the checking list.
                log.AppendError("Could not open endpoint " + DescribeAddress(*accepting) +
                                " for incoming connections (error: \"" + Ansi(e.GetWhat()) + "\").");
            }
            continue;
        }
        try {
            const bool isCombined = input.IsCombined();
            const SharedPtr<const EndpointAddress> readAddress =
                isCombined ? input.GetCombinedAddress() : input.GetReadAddress();
            const SharedPtr<Connection> read =
                OpenLocalConnection(input, isCombined ? L"combined" : L"read", readAddress);
            // A combined input uses one connection for both directions. If opening the write side
            // throws, `read` is released on leaving the block and the input gets no tunnel.
            const SharedPtr<Connection> write =
                isCombined ? read : OpenLocalConnection(input, L"write", input.GetWriteAddress());
            const auto tunnel =
                std::make_shared<Tunnel>(owner, true, *info, read, write, AssignStaticProactor(rule, input));
            // The tunnel is not started here: UpdateTunnelRule first enters it in the tunnel table
            // and then calls StartSetup, so that RemoveTunnel can find it by its id if the set-up
            // throws.
            staticTunnels.push_back(TunnelEntry{tunnel->GetId(), rule.GetUuid(), tunnel});
        } catch (const ConnectionException& e) {
            log.AppendError("Could not open endpoint for tunnel entrance: " + Ansi(e.GetWhat()) + ".");
            // The caller's rule is stored, not the copy handed to ReadRuleAddresses and the
            // filters. UUIDs are unique in this list, so a second failing input of the same rule
            // adds nothing.
            checkingList.get<WorkerTables::ByRule>().insert(rule);
        }
    }
}

Io::ProactorSet::Lease ServerWorker::Implementation::AssignStaticProactor(const TunnelRule& rule,
                                                                       const RuleEndpoint& input)
{
    // Dropping expired entries on each call keeps the map from growing with rules and inputs that
    // are gone.
    for (auto entry = staticProactors.begin(); entry != staticProactors.end();)
        entry = entry->second.expired() ? staticProactors.erase(entry) : std::next(entry);
    // A new key gets an empty weak pointer here, so `running` is null and the set chooses the
    // proactor without a preference.
    std::weak_ptr<Io::Proactor>& former = staticProactors[{rule.GetUuid().GetCStr(), input.GetUuid().GetCStr()}];
    const Io::ProactorSet::Lease running = former.lock();
    Io::ProactorSet::Lease proactor = running ? proactors.Assign(*running) : proactors.Assign();
    // Kept weakly, so the map itself never holds on to a proactor.
    former = proactor;
    return proactor;
}

} // namespace Korvane
