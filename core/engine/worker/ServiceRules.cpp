#include "engine/worker/WorkerImplementation.h"
#include "foundation/Text.h"
#include "model/ModulesFactory.h"

#include <Korvane/Exceptions.h>
#include <Korvane/Log.h>

#include <exception>
#include <vector>

namespace Korvane {

namespace {

// The module's own holder destroys the service.
std::shared_ptr<Service> Share(UniquePtr<Service> service)
{
    auto holder = std::make_shared<UniquePtr<Service>>(std::move(service));
    return std::shared_ptr<Service>(holder, holder->Get());
}

template <typename Step>
void WarnOnFailure(const Step& step)
{
    try {
        step();
    } catch (const LocalException& e) {
        GetLog().AppendWarn(Ansi(e.GetWhat()));
    } catch (const std::exception& e) {
        GetLog().AppendWarn(e.what());
    }
}

// Nothing of a disabled rule keeps running or keeps what it holds open (a router port mapping): running
// services are stopped before they are released; a rule without any (at start) has each record's
// service made only to be stopped. A failure there is a warning: the rule is disabled either way.
void StopDisabledServices(const ServiceRule& rule, std::vector<std::shared_ptr<Service>>& running)
{
    if (!running.empty()) {
        for (const std::shared_ptr<Service>& service : running)
            WarnOnFailure([&service] { service->Stop(); });
        running.clear();
        return;
    }
    const SharedPtr<const ServiceRule> shared(new ServiceRule(rule));
    const Collection<ServiceRule::Service>& records = shared->GetServices();
    for (uint32_t i = 0; i < records.GetSize(); ++i)
        WarnOnFailure([&] { GetModulesFactory().CreateService(shared, records[i])->Stop(); });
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
    std::vector<std::shared_ptr<Service>> running(previous.first, previous.second);
    ruleTable.erase(uuid);
    servicesOfRule.erase(previous.first, previous.second);
    if (!rule.IsEnabled()) {
        // Out of the tables, no periodic work reaches them: they stop without holding up the others.
        services.unlock();
        rules.unlock();
        StopDisabledServices(rule, running);
        return true;
    }
    running.clear();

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
