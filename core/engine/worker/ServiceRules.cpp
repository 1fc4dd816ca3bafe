#include "engine/worker/WorkerImplementation.h"
#include "foundation/Text.h"
#include "model/ModulesFactory.h"

#include <Korvane/Log.h>

namespace Korvane {

namespace {

// The module's own holder destroys the service.
std::shared_ptr<Service> Share(UniquePtr<Service> service)
{
    auto holder = std::make_shared<UniquePtr<Service>>(std::move(service));
    return std::shared_ptr<Service>(holder, holder->Get());
}

} // namespace

bool ServerWorker::Implementation::UpdateServiceRule(const ServiceRule& rule)
{
    Singletons::LogPolicy& log = GetLog();
    const BasicString<wchar_t>& uuid = rule.GetUuid();
    AppendDebugFormatted(log, "Updating service rule %1%...", Ansi(uuid));
    if (rule.GetServices().GetSize() == 0) {
        AppendDebugFormatted(log, "Service rule %1% is empty.", Ansi(uuid));
        return false;
    }
    std::unique_lock<std::shared_mutex> rules(ruleLock);
    std::unique_lock<std::shared_mutex> services(serviceLock);
    auto& servicesOfRule = serviceTable.get<WorkerTables::ByRule>();
    const auto previous = servicesOfRule.equal_range(uuid);
    AppendDebugFormatted(log,
                         previous.first != previous.second
                             ? "Stopping services for rule %1%..."
                             : "Could not find service rule %1% in active list, new rule will be inserted.",
                         Ansi(uuid));
    ruleTable.erase(uuid);
    servicesOfRule.erase(previous.first, previous.second);
    if (!rule.IsEnabled())
        return true;

    WorkerTables::RuleTable rulesWithThis(ruleTable);
    StartServicesThread();
    rulesWithThis.insert(ActiveRule{uuid, ActiveRule::OpenedEndpoints(), false});
    const std::size_t servicesBefore = serviceTable.size();
    ActivateServiceRule(rule);
    // A service rule is active only while one of its services runs.
    if (serviceTable.size() != servicesBefore)
        ruleTable.swap(rulesWithThis);
    return true;
}

void ServerWorker::Implementation::ActivateServiceRule(const ServiceRule& rule)
{
    const SharedPtr<const ServiceRule> shared(new ServiceRule(rule));
    const Collection<ServiceRule::Service>& records = shared->GetServices();
    WorkerTables::ServiceTable services(serviceTable);
    for (uint32_t i = 0; i < records.GetSize(); ++i) {
        const std::shared_ptr<Service> service = Share(GetModulesFactory().CreateService(shared, records[i]));
        if (!service->IsStarted())
            service->Start();
        services.insert(service);
    }
    if (services.size() != serviceTable.size())
        serviceTable.swap(services);
}

} // namespace Korvane
