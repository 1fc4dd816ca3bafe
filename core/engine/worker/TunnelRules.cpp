#include "engine/Tunnel.h"
#include "engine/worker/WorkerImplementation.h"
#include "foundation/Text.h"

#include <Korvane/Log.h>

#include <vector>

namespace Korvane {

namespace {

// Only the first tunnel of the rule is closed, so that the rule's other tunnels keep their data flowing.
// Its last reference is dropped on its proactor's thread, outside the tunnel lock, where tunnels end.
void RemoveFirstTunnelOfRule(ServerWorker::Implementation& worker, const BasicString<wchar_t>& ruleUuid)
{
    std::shared_ptr<Tunnel> tunnel;
    {
        std::unique_lock<std::shared_mutex> lock(worker.tunnelLock);
        auto& tunnelsOfRule = worker.tunnelTable.get<WorkerTables::ByRule>();
        const auto first = tunnelsOfRule.find(ruleUuid);
        if (first == tunnelsOfRule.end())
            return;
        tunnel = first->tunnel;
        tunnelsOfRule.erase(first);
    }
    Io::Proactor& proactor = tunnel->GetProactor();
    proactor.Post([tunnel = std::move(tunnel)] {});
}

} // namespace

bool ServerWorker::Implementation::UpdateTunnelRule(const TunnelRule& rule)
{
    Singletons::LogPolicy& log = GetLog();
    const BasicString<wchar_t>& uuid = rule.GetUuid();
    AppendDebugFormatted(log, "Updating tunnel rule %1%...", Ansi(uuid));
    std::unique_lock<std::shared_mutex> rules(ruleLock);

    auto& checkedRules = checkingList.get<WorkerTables::ByRule>();
    const auto checked = checkedRules.find(uuid);
    if (checked != checkedRules.end()) {
        AppendDebugFormatted(log, "Removing tunnel rule %1% from checking list before updating...", Ansi(uuid));
        checkedRules.erase(checked);
    }
    // Erasing the entry releases its accept handlers: the rule's acceptors close.
    const bool isKnown = ruleTable.erase(uuid) != 0;
    if (!isKnown)
        AppendDebugFormatted(log, "Could not find tunnel rule %1% in active list, new rule will be inserted.",
                             Ansi(uuid));
    RemoveFirstTunnelOfRule(*this, uuid);

    ActiveRule activeRule{uuid, ActiveRule::OpenedEndpoints(), true};
    if (!rule.IsEnabled())
        return true;

    // Activation works on copies, so that an error leaves the checking list and the tunnel table as they were.
    WorkerTables::CheckingList checkingCopy(checkingList);
    std::vector<TunnelEntry> staticTunnels;
    ActivateTunnelRule(rule, activeRule, staticTunnels, checkingCopy);
    const std::size_t openedInputs = activeRule.endpoints.size() + staticTunnels.size();
    ruleTable.insert(std::move(activeRule));
    checkingList.swap(checkingCopy);
    {
        std::unique_lock<std::shared_mutex> tunnels(tunnelLock);
        tunnelTable.insert(staticTunnels.begin(), staticTunnels.end());
    }
    if (!checkingList.empty())
        StartCheckingThread();
    AppendDebugFormatted(log, isKnown ? "The tunnel rule %1% has been updated." : "The new tunnel rule %1% has been inserted.",
                         Ansi(uuid));
    for (const TunnelEntry& entry : staticTunnels) {
        try {
            entry.tunnel->StartSetup();
        } catch (...) {
            RemoveTunnel(entry.id, true);
            throw;
        }
    }
    return rule.GetInputs().GetSize() == openedInputs;
}

} // namespace Korvane
