/*
 * Starts and ends the engine's threads, and passes rule changes from any caller to the updating
 * thread. Updates queue on updateMutex, cross through the hand-off and come back as a result or an
 * error. The queries bypass that path and read the tables on the caller's thread under shared
 * locks.
 */
#include "engine/worker/AcceptHandler.h"
#include "engine/worker/WorkerImplementation.h"
#include "foundation/Text.h"

#include <Korvane/EndpointAddress.h>
#include <Korvane/Exceptions.h>
#include <Korvane/Log.h>
#include <Korvane/RuleSet.h>

#include <ace/ACE.h>

#include <string>

namespace Korvane {

ServerWorker::Implementation::Implementation(ServerWorker& owner, Singletons::ServerPolicy& server)
    // Restarting after EINTR: otherwise any signal handled on the reactor thread would end its event loop
    // and the acceptors would silently stop accepting.
    : owner(owner),
      server(server),
      reactorImplementation(ACE::max_handles(), true),
      reactor(&reactorImplementation),
      proactors(Io::GetDataThreadCount())
{
    try {
        proactors.Start([this](Io::Proactor& proactor) { RunProactorEvents(proactor); });
        reactorThread = std::thread(&Implementation::RunReactorEvents, this);
        updatingThread = std::thread(&Implementation::RunUpdates, this);
    } catch (...) {
        // No destructor body runs for an object whose constructor threw, and destroying a joinable
        // std::thread terminates the process, so the threads already started are ended here.
        Shutdown();
        throw;
    }
}

ServerWorker::Implementation::~Implementation() = default;

ServerWorker::ServerWorker(Singletons::ServerPolicy& server) : m_implementation(new Implementation(*this, server))
{
}

ServerWorker::~ServerWorker()
{
    // Must come before the delete: the running threads use the members that the delete destroys.
    m_implementation->Shutdown();
    delete m_implementation;
}

bool ServerWorker::ActivateRuleSet(const RuleSet& rules)
{
    bool isComplete = true;
    const ServiceRuleSet& services = rules.GetServices();
    // The update stands left of && so that it runs even after an earlier false: results of true,
    // false, true still run all three updates and return false. An exception ends the activation
    // at once.
    for (uint32_t i = 0; i < services.GetSize(); ++i)
        isComplete = UpdateRule(services[i]) && isComplete;
    const TunnelRuleSet& tunnels = rules.GetTunnels();
    for (uint32_t i = 0; i < tunnels.GetSize(); ++i)
        isComplete = UpdateRule(tunnels[i]) && isComplete;
    return isComplete;
}

bool ServerWorker::UpdateRule(const Rule& rule)
{
    Implementation& worker = *m_implementation;
    // Held until the outcome is back, so that one update at a time uses the hand-off.
    std::lock_guard<std::recursive_mutex> lock(worker.updateMutex);
    if (worker.IsStopping())
        return false;
    UpdateHandOff::Outcome outcome;
    if (!worker.handOff.Carry(rule, outcome))
        return false;
    // The caller gets the text; the exception's class stays behind on the updating thread.
    if (outcome.error)
        throw LocalException(outcome.error->GetWhat());
    return outcome.result;
}

bool ServerWorker::IsRuleEnabled(const BasicString<wchar_t>& ruleUuid) const
{
    std::shared_lock<std::shared_mutex> lock(m_implementation->ruleLock);
    // A rule that is only waiting in the checking list does not count as enabled.
    return m_implementation->ruleTable.count(ruleUuid) != 0;
}

UniquePtr<EndpointAddress> ServerWorker::GetRealOpenedEndpointAddress(const BasicString<wchar_t>& ruleUuid,
                                                                      const BasicString<wchar_t>& endpointUuid) const
{
    std::shared_lock<std::shared_mutex> lock(m_implementation->ruleLock);
    const WorkerTables::RuleTable& rules = m_implementation->ruleTable;
    const auto rule = rules.find(ruleUuid);
    if (rule == rules.end())
        throw LogicalException(
            (L"Could not find rule " + std::wstring(ruleUuid.GetCStr()) + L" in active list.").c_str());
    // An active service rule has an empty endpoint table, so it ends in the exception below.
    const auto endpoint = rule->endpoints.find(endpointUuid);
    if (endpoint == rule->endpoints.end())
        throw LogicalException(L"Rule has not any opened endpoints.");
    // Asked of the acceptor and not read from the rule. The shared lock keeps the table entry, and
    // with it the handler, in place meanwhile.
    return endpoint->handler->GetAcceptor().GetLocalAddress();
}

unsigned int ServerWorker::GetTunnelsNumber() const
{
    std::shared_lock<std::shared_mutex> lock(m_implementation->tunnelLock);
    return static_cast<unsigned int>(m_implementation->tunnelTable.size());
}

unsigned int ServerWorker::GetOpenedEndpointsNumber() const
{
    std::shared_lock<std::shared_mutex> lock(m_implementation->ruleLock);
    // Service rules add nothing: rules with 2, 0 and 3 open endpoints give 5.
    std::size_t count = 0;
    for (const ActiveRule& rule : m_implementation->ruleTable)
        count += rule.endpoints.size();
    return static_cast<unsigned int>(count);
}

} // namespace Korvane
