#include "engine/TrafficLogger.h"
#include "engine/worker/ServerWorker.h"
#include "foundation/SingletonHolderImplementation.h"
#include "model/ModulesFactory.h"

#include <Korvane/EndpointAddress.h>
#include <Korvane/Exceptions.h>
#include <Korvane/Log.h>
#include <Korvane/RuleSet.h>
#include <Korvane/Server.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace Korvane {
namespace Singletons {

template class Holder<ServerPolicy, DefaultLifetime, MultiThreadingModel>;

// Start and Stop are serialised by their own mutex. Forwarded calls take the forwarding mutex only to
// use the worker: Stop detaches the worker under it and deletes it outside it, so an engine thread that
// calls the server while it stops gets the stopped answer instead of waiting for Stop to join it.
class ServerPolicy::Implementation
{
public:
    ~Implementation() { delete worker.load(); }

    std::atomic<ServerWorker*> worker{nullptr};
    mutable std::recursive_mutex mutex;
    std::recursive_mutex lifecycleMutex;
    std::atomic<const SslCertificatesStorage*> certificates{nullptr};

    bool Update(const Rule& rule)
    {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        ServerWorker* running = worker.load();
        return running != nullptr && running->UpdateRule(rule);
    }

    // The running worker, for a caller holding the forwarding mutex; LogicalException with the stopped text.
    ServerWorker& GetStarted(const wchar_t* stoppedText) const
    {
        ServerWorker* running = worker.load();
        if (running == nullptr)
            throw LogicalException(stoppedText);
        return *running;
    }
};

namespace {

[[noreturn]] void ThrowLogged(const char* text)
{
    GetLog().AppendDebug(text);
    throw LogicalException(ConvertString(text).GetCStr());
}

} // namespace

// The modules factory is made first, so that it is destroyed after the server at exit.
ServerPolicy::ServerPolicy() : m_implementation((GetModulesFactory(), new Implementation))
{
}

ServerPolicy::~ServerPolicy()
{
    delete m_implementation;
}

void ServerPolicy::Start(const RuleSet& rules, const SslCertificatesStorage& certificates)
{
    Implementation& server = *m_implementation;
    std::lock_guard<std::recursive_mutex> lifecycle(server.lifecycleMutex);
    LogPolicy& log = GetLog();
    log.AppendDebug("Attempt to start server.");
    if (server.worker.load() != nullptr)
        ThrowLogged("The attempt to start server twice has been occurred");
    // Known before activation: static SSL destinations and SSL accepts read it while the rules open.
    server.certificates = &certificates;
    RegisterTrafficLogger();
    try {
        std::unique_ptr<ServerWorker> worker(new ServerWorker(*this));
        AppendDebugFormatted(log, "Rule set size: %1% service(s), %2% tunnel(s).", rules.GetServices().GetSize(),
                             rules.GetTunnels().GetSize());
        // Known before activation too: the first connections of an opened input may already ask for rules of
        // their own (an FTP data rule) while later rules still open.
        {
            std::lock_guard<std::recursive_mutex> lock(server.mutex);
            server.worker = worker.get();
        }
        try {
            worker->ActivateRuleSet(rules);
        } catch (...) {
            std::lock_guard<std::recursive_mutex> lock(server.mutex);
            server.worker = nullptr;
            throw;
        }
        worker.release();
    } catch (...) {
        server.certificates = nullptr;
        throw;
    }
    log.AppendInfo("Server successfully started.");
}

void ServerPolicy::Stop()
{
    Implementation& server = *m_implementation;
    std::lock_guard<std::recursive_mutex> lifecycle(server.lifecycleMutex);
    LogPolicy& log = GetLog();
    log.AppendDebug("Attempt to stop server.");
    std::unique_ptr<ServerWorker> worker;
    {
        std::lock_guard<std::recursive_mutex> lock(server.mutex);
        worker.reset(server.worker.exchange(nullptr));
    }
    if (!worker)
        ThrowLogged("The attempt to stop inactive server has been occurred");
    worker.reset();
    server.certificates = nullptr;
    log.AppendInfo("Server successfully stopped.");
}

bool ServerPolicy::IsStarted() const
{
    return m_implementation->worker.load() != nullptr;
}

bool ServerPolicy::UpdateRule(const TunnelRule& rule)
{
    return m_implementation->Update(rule);
}

bool ServerPolicy::UpdateRule(const ServiceRule& rule)
{
    return m_implementation->Update(rule);
}

bool ServerPolicy::DeleteRule(const BasicString<wchar_t>& ruleUuid)
{
    std::lock_guard<std::recursive_mutex> lock(m_implementation->mutex);
    ServerWorker* running = m_implementation->worker.load();
    return running != nullptr && running->DeleteRule(ruleUuid);
}

bool ServerPolicy::IsRuleEnabled(const BasicString<wchar_t>& ruleUuid) const
{
    std::lock_guard<std::recursive_mutex> lock(m_implementation->mutex);
    ServerWorker* running = m_implementation->worker.load();
    return running != nullptr && running->IsRuleEnabled(ruleUuid);
}

UniquePtr<EndpointAddress> ServerPolicy::GetRealOpenedEndpointAddress(const BasicString<wchar_t>& ruleUuid,
                                                                     const BasicString<wchar_t>& endpointUuid) const
{
    std::lock_guard<std::recursive_mutex> lock(m_implementation->mutex);
    return m_implementation->GetStarted(L"Could not get real opened endpoint, server does not started")
        .GetRealOpenedEndpointAddress(ruleUuid, endpointUuid);
}

unsigned int ServerPolicy::GetTunnelsNumber() const
{
    std::lock_guard<std::recursive_mutex> lock(m_implementation->mutex);
    return m_implementation->GetStarted(L"Could not get tunnels number, server does not started").GetTunnelsNumber();
}

unsigned int ServerPolicy::GetOpenedEndpointsNumber() const
{
    std::lock_guard<std::recursive_mutex> lock(m_implementation->mutex);
    return m_implementation->GetStarted(L"Could not get opened endpoints number, server does not started")
        .GetOpenedEndpointsNumber();
}

const SslCertificatesStorage& ServerPolicy::GetCertificatesStorage() const
{
    const SslCertificatesStorage* certificates = m_implementation->certificates.load();
    if (certificates == nullptr)
        throw LogicalException(L"SSL certificates storage does not opened");
    return *certificates;
}

} // namespace Singletons
} // namespace Korvane
