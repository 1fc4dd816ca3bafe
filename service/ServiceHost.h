#pragma once

#include "LogRecordsReader.h"
#include "ServiceProtocol.h"
#include "UpnpStatusProbe.h"

#include <Korvane/Pointers.h>
#include <Korvane/RuleSet.h>
#include <Korvane/SslCertificatesStorage.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace KorvaneService {

// A request the service refuses as the client's fault; every other exception is the service's.
class ClientFault : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Where the host keeps what outlives a run besides the rule set: the configuration's ServerState and
// Level. Each call saves at once and throws on failure.
struct HostSettingsStore
{
    std::function<void(bool started)> saveServerState;
    std::function<void(const std::string& level)> saveLevel;
    // Brings the folder's files up to date and gives the rule set to run from now on; throws on failure.
    std::function<Korvane::UniquePtr<Korvane::RuleSet>()> migrate;
};

// The engine's host: the rule set and its file, the certificate storage, the log and the engine, as every
// operation of the service-control protocol sees them. One mutex serialises every change; CheckState
// and IsStarted never wait for it. The rule set is saved whole and atomically before a change is applied
// to the engine or answered; a failed save changes nothing.
class ServiceHost
{
public:
    ServiceHost(std::string rulesFile, Korvane::UniquePtr<Korvane::RuleSet> rules,
                Korvane::SslCertificatesStorage& storage, std::string logFile, HostSettingsStore settings);

    // The start-up's engine start: a failure is logged at Error and the engine stays stopped. With
    // `recordStarted` (a folder's first start) "started" is saved first, so that a first start that
    // fails is tried again at the next one, as the service always ran its rules before it had a state.
    void StartAtStartUp(bool recordStarted);
    // The engine stopped at the end of the run; ServerState stays as it was.
    void StopAtShutdown();

    // Runs the work under the host mutex, as a change would.
    void RunExclusively(const std::function<void()>& work);

    bool Start();
    bool Stop();
    bool IsStarted() const { return m_isStarted.load(); }
    // Rule-set XML in ASCII: every other character as a character reference.
    std::string GetRuleSetText() const;
    kors__ServiceState CheckState() const;
    void UpdateRules(const std::wstring& xml);
    void EnableRules(const std::vector<std::wstring>& uuids, bool enable);
    void DeleteRules(const std::vector<std::wstring>& uuids);
    std::vector<LogRecordEntry> GetLogRecords(unsigned int count) const;
    void SetLogLevel(kors__LogLevel level);
    kors__LogLevel GetLogLevel() const;
    bool Migrate();
    std::vector<kors__NetworkAdapterInfo> GetNetworkAdapters() const;
    // Never waits for the host mutex: a discovery may take seconds.
    kors__UpnpStatus GetUpnpStatus() { return m_upnp.Get(); }
    std::vector<kors__SslCertificateShortInfo> GetCertificates() const;
    // An empty record for an unknown id.
    kors__SslCertificateInfo GetCertificate(const std::wstring& id) const;
    void DeleteCertificates(const std::vector<std::wstring>& ids);
    // "" on success, else the text for the user.
    std::wstring ImportX509(const std::vector<unsigned char>& certificate, const std::string& privateKeyPem);
    std::wstring ImportPkcs12(const std::vector<unsigned char>& pkcs12, const std::string& password);

private:
    void Save(const Korvane::RuleSet& rules);
    void Bump();
    // Applies the changed rules to the running engine; the rules whose update threw are named in one
    // Server fault after all were tried.
    void ApplyToEngine(const std::vector<std::wstring>& uuids);
    void ChangeRules(const std::vector<std::wstring>& uuids, const std::function<bool(Korvane::RuleSet&, const std::wstring&)>& change,
                     const char* what);

    mutable std::mutex m_mutex;
    const std::string m_rulesFile;
    Korvane::RuleSet m_rules;
    Korvane::SslCertificatesStorage& m_storage;
    const std::string m_logFile;
    HostSettingsStore m_settings;
    std::atomic<int64_t> m_ruleSetTime;
    std::atomic<bool> m_isStarted{false};
    UpnpStatusProbe m_upnp;
};

} // namespace KorvaneService
