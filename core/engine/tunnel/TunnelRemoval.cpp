#include "engine/Tunnel.h"
#include "engine/worker/WorkerImplementation.h"
#include "foundation/Text.h"

#include <Korvane/Log.h>

namespace Korvane {

// May run on any thread, the proactor thread included, and for one tunnel on several at once: the
// tunnel lock lets exactly one of them erase it. Nothing here waits for a slow operation.
void ServerWorker::Implementation::RemoveTunnel(uint64_t tunnelId, bool forceClosing)
{
    if (IsStopping())
        return;
    std::shared_ptr<Tunnel> tunnel;
    {
        std::unique_lock<std::shared_mutex> lock(tunnelLock);
        const auto found = tunnelTable.find(tunnelId);
        if (found == tunnelTable.end())
            return;
        tunnel = found->tunnel;
        tunnelTable.erase(found);
    }
    if (forceClosing) {
        tunnel->SetForceClosingMode();
        return;
    }
    if (tunnel->IsSetupFailed()) {
        HandOverTunnel(std::move(tunnel));
        return;
    }
    if (!tunnel->IsStatic())
        return;
    // Activating the rule again opens inputs and waits for the updating thread: an opening thread does it.
    const TunnelRule rule(*tunnel->GetRule());
    tunnel.reset();
    openingPool.Queue([this, rule] {
        Singletons::LogPolicy& log = GetLog();
        AppendDebugFormatted(log, "Deleting rule %1%...", Ansi(rule.GetUuid()));
        {
            std::unique_lock<std::shared_mutex> rules(ruleLock);
            ruleTable.erase(rule.GetUuid());
        }
        AppendDebugFormatted(log, "Trying to reopen rule %1% for static tunnel...", Ansi(rule.GetUuid()));
        owner.UpdateRule(rule);
    });
}

} // namespace Korvane
