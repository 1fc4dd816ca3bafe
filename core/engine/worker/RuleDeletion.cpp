/*
 * Removes a rule from the active, service and checking tables on the caller's thread. The changes
 * are prepared on copies and swapped in at the end, so an exception while copying or erasing
 * leaves the live tables as they were. ruleLock is held throughout and serviceLock is taken after
 * it, the same order as in a service rule update.
 */
#include "engine/worker/WorkerImplementation.h"
#include "foundation/Text.h"

#include <Korvane/Log.h>

#include <vector>

namespace Korvane {

bool ServerWorker::DeleteRule(const BasicString<wchar_t>& ruleUuid)
{
    Implementation& worker = *m_implementation;
    Singletons::LogPolicy& log = GetLog();
    AppendDebugFormatted(log, "Deleting rule %1%...", Ansi(ruleUuid));
    bool isRemoved = false;
    std::unique_lock<std::shared_mutex> rules(worker.ruleLock);

    WorkerTables::RuleTable ruleTable(worker.ruleTable);
    const auto active = ruleTable.find(ruleUuid);
    const bool isServiceRule = active != ruleTable.end() && !active->isTunnel;
    if (active == ruleTable.end()) {
        AppendDebugFormatted(log, "Could not find rule %1% in active list.", Ansi(ruleUuid));
    } else {
        AppendDebugFormatted(log, "The %1% rule %2% has been removed from active list.",
                             active->isTunnel ? "tunnel" : "service", Ansi(ruleUuid));
        ruleTable.erase(active);
        isRemoved = true;
    }

    std::unique_lock<std::shared_mutex> services(worker.serviceLock, std::defer_lock);
    WorkerTables::ServiceTable serviceTable;
    std::vector<std::shared_ptr<Service>> removedServices;
    if (isServiceRule) {
        services.lock();
        serviceTable = worker.serviceTable;
        auto& servicesOfRule = serviceTable.get<WorkerTables::ByRule>();
        const auto range = servicesOfRule.equal_range(ruleUuid);
        // These references keep the services alive once they are out of the table, so they can be
        // stopped after the commit.
        removedServices.assign(range.first, range.second);
        servicesOfRule.erase(range.first, range.second);
    }

    // A rule can wait for checking without being active, so this lookup does not depend on the one
    // above, and a hit here alone makes the result true.
    const bool isChecked = worker.checkingList.get<WorkerTables::ByRule>().count(ruleUuid) != 0;
    WorkerTables::CheckingList checkingList;
    if (isChecked) {
        checkingList = worker.checkingList;
        checkingList.get<WorkerTables::ByRule>().erase(ruleUuid);
        AppendDebugFormatted(log, "The rule %1% has been removed from checking list.", Ansi(ruleUuid));
        isRemoved = true;
    }

    // Commit. The old rule entry goes with `ruleTable`, closing the rule's acceptors.
    worker.ruleTable.swap(ruleTable);
    if (isChecked)
        worker.checkingList.swap(checkingList);
    if (isServiceRule) {
        worker.serviceTable.swap(serviceTable);
        // Released before the stops, so a slow Stop does not hold up the periodic pass over the
        // remaining services.
        services.unlock();
        for (const std::shared_ptr<Service>& service : removedServices)
            service->Stop();
    }
    return isRemoved;
}

} // namespace Korvane
