#include "engine/worker/WorkerImplementation.h"
#include "engine/worker/WorkerLog.h"

namespace Korvane {

// Opens the rule's inputs: accepting ones as acceptors on the reactor (into `activeRule`), the others as
// static tunnels (into `staticTunnels`), and puts the rule on `checkingList` when a static input fails.
// Runs under the rule lock, without the tunnel lock. Until accept handling is built, no input opens.
void ServerWorker::Implementation::ActivateTunnelRule(const TunnelRule& rule, ActiveRule& activeRule,
                                                      std::vector<TunnelEntry>& staticTunnels,
                                                      WorkerTables::CheckingList& checkingList)
{
    AppendDebugFormatted(GetLog(), "No input of tunnel rule %1% opened: accept handling is not available.",
                         Ansi(rule.GetUuid()));
}

} // namespace Korvane
