/*
 * Carries out the service's control operations on the engine, the rule set, the log level and the
 * certificate storage. m_mutex puts the operations that change these in order, while CheckState
 * reads its values without it. A rule change is made on a copy, saved to the file, swapped into
 * m_rules, stamped by Bump and only then passed to the engine by ApplyToEngine, so a failed save
 * leaves memory and engine as they were. Errors reach the caller as exceptions, return values or
 * log lines, depending on the operation.
 */
#include "ServiceHost.h"

#include "CertificateRecords.h"
#include "RuleSetText.h"

#include <Korvane/Exceptions.h>
#include <Korvane/Log.h>
#include <Korvane/Server.h>

#include <Korvane/Mods/Inet/NetworkAdapters.h>
#include <Korvane/Platform/Files.h>
#include <Korvane/Platform/TextCodec.h>

#include <openssl/x509.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>

namespace KorvaneService {

using namespace Korvane;

namespace {

// Caps what one request can make the service read and hold in memory.
const unsigned int kMaxLogRecords = 10000;

std::string Utf8(const wchar_t* text)
{
    return Platform::WideToUtf8(text, std::wcslen(text));
}

std::string Utf8(const std::wstring& text)
{
    return Platform::WideToUtf8(text.data(), text.size());
}

std::wstring Wide(const std::string& text)
{
    return Platform::Utf8ToWide(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

int64_t NowInMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

Singletons::ServerPolicy& GetServer()
{
    return Singletons::ServerHolder::GetInstance();
}

// Gives the index of the rule, or -1 when no rule has that UUID. The index is good only until the
// collection changes.
template <typename Rules>
int FindRule(const Rules& rules, const std::wstring& uuid)
{
    for (uint32_t i = 0; i < rules.GetSize(); ++i) {
        if (uuid == rules[i].GetUuid().GetCStr())
            return static_cast<int>(i);
    }
    return -1;
}

// Replaces the rule of that UUID where it stands; one of the other kind gives way and the new one is
// appended to its own kind.
template <typename Same, typename Other, typename Rule>
void ReplaceOrAppend(Same& same, Other& other, const Rule& rule)
{
    const std::wstring uuid = rule.GetUuid().GetCStr();
    const int index = FindRule(same, uuid);
    if (index >= 0) {
        // Assigning in place keeps the order of the rules, which removing and appending would
        // change.
        same[static_cast<uint32_t>(index)] = rule;
        return;
    }
    const int elsewhere = FindRule(other, uuid);
    if (elsewhere >= 0)
        other.Remove(static_cast<uint32_t>(elsewhere));
    same.Append(rule);
}

std::string Count(std::size_t count, const char* one)
{
    return std::to_string(count) + " " + one + (count == 1 ? "" : "s");
}

} // namespace

ServiceHost::ServiceHost(std::string rulesFile, UniquePtr<RuleSet> rules, SslCertificatesStorage& storage,
                         std::string logFile, HostSettingsStore settings)
    : m_rulesFile(std::move(rulesFile)),
      m_rules(*rules),
      m_storage(storage),
      m_logFile(std::move(logFile)),
      m_settings(std::move(settings)),
      m_ruleSetTime(NowInMilliseconds())
{
}

// Failures are logged and not passed on: a state that could not be saved does not keep the engine
// from starting, and an engine that did not start leaves m_isStarted false, so that a later Start
// tries again.
void ServiceHost::StartAtStartUp(bool recordStarted)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    try {
        if (recordStarted && m_settings.saveServerState)
            m_settings.saveServerState(true);
    } catch (const std::exception& e) {
        GetLog().AppendError(e.what());
    }
    try {
        GetServer().Start(m_rules, m_storage);
        m_isStarted = true;
    } catch (const LocalException& e) {
        GetLog().AppendError("The engine did not start: " + Utf8(e.GetWhat()));
    }
}

// Unlike Stop, this does not touch the saved server state, since a shutdown is not a request to
// keep the engine stopped. The flag is cleared even when the engine reports an error.
void ServiceHost::StopAtShutdown()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_isStarted)
        return;
    try {
        GetServer().Stop();
    } catch (const LocalException& e) {
        GetLog().AppendError("The engine did not stop cleanly: " + Utf8(e.GetWhat()));
    }
    m_isStarted = false;
}

// Runs the work under the same mutex as the other operations. The mutex is not recursive, so the
// work must not call a method of this class that locks it.
void ServiceHost::RunExclusively(const std::function<void()>& work)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    work();
}

bool ServiceHost::Start()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_isStarted) {
        try {
            GetServer().Start(m_rules, m_storage);
        } catch (const LocalException& e) {
            GetLog().AppendError("The engine did not start: " + Utf8(e.GetWhat()));
            return false;
        }
        m_isStarted = true;
        GetLog().AppendInfo("The engine was started on request.");
    }
    // Saved even when the engine was already running, so that the stored state follows the latest
    // request. A failed start returns earlier and leaves the stored state alone.
    if (m_settings.saveServerState)
        m_settings.saveServerState(true);
    return true;
}

bool ServiceHost::Stop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_isStarted) {
        try {
            GetServer().Stop();
        } catch (const LocalException& e) {
            // m_isStarted stays true here, so rule changes still go to the engine and the stop can
            // be asked for again.
            GetLog().AppendError("The engine did not stop: " + Utf8(e.GetWhat()));
            return false;
        }
        m_isStarted = false;
        GetLog().AppendInfo("The engine was stopped on request.");
    }
    if (m_settings.saveServerState)
        m_settings.saveServerState(false);
    return true;
}

std::string ServiceHost::GetRuleSetText() const
{
    // Only the copy is made under the mutex; writing the XML and converting it do not hold up
    // other operations.
    RuleSet copy;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        copy = m_rules;
    }
    BasicString<unsigned char> xml;
    copy.GetXml(xml);
    return ToAsciiWithCharacterReferences(reinterpret_cast<const char*>(xml.GetCStr()));
}

// The values are read one after another without the mutex, so a poll does not wait for a long
// operation, but they need not belong to the same moment.
kors__ServiceState ServiceHost::CheckState() const
{
    Singletons::LogPolicy& log = GetLog();
    kors__ServiceState state;
    state.errorTime = log.GetLastErrorTime();
    state.warnTime = log.GetLastWarnTime();
    state.logSize = log.GetSize();
    state.ruleSetTime = m_ruleSetTime.load();
    state.isStarted = m_isStarted.load();
    return state;
}

// Writes the given set and not m_rules, because callers save a candidate before they adopt it.
// Throws when the file cannot be replaced, which ends the caller's operation before the swap.
void ServiceHost::Save(const RuleSet& rules)
{
    BasicString<unsigned char> xml;
    rules.GetXml(xml);
    const std::string bytes(reinterpret_cast<const char*>(xml.GetCStr()));
    // 0600: identifiers may hold proxy passwords.
    if (const int error = Platform::ReplaceFileAtomically(m_rulesFile, bytes, 0600))
        throw SystemException(
            Wide("Could not save the rule set " + m_rulesFile + ": " + std::strerror(error)).c_str());
}

// The time grows with every change, even within one millisecond or after the clock was set back,
// so a client comparing values sees each change: with 1000 stored, a clock at 1000 or 900 gives
// 1001, and one at 5000 gives 5000. The load and the store are separate steps, so callers hold
// m_mutex.
void ServiceHost::Bump()
{
    m_ruleSetTime = std::max(m_ruleSetTime.load() + 1, NowInMilliseconds());
}

// Brings the engine in line with m_rules for the given UUIDs: a rule found there is updated, one
// no longer there is deleted. It must therefore run after the swap and with m_mutex held. A
// stopped engine needs nothing, as it gets the whole set when it starts.
void ServiceHost::ApplyToEngine(const std::vector<std::wstring>& uuids)
{
    if (!m_isStarted)
        return;
    Singletons::ServerPolicy& server = GetServer();
    std::string failed;
    for (const std::wstring& uuid : uuids) {
        try {
            bool applied = true;
            const int tunnel = FindRule(m_rules.GetTunnels(), uuid);
            const int service = FindRule(m_rules.GetServices(), uuid);
            if (tunnel >= 0)
                applied = server.UpdateRule(m_rules.GetTunnels()[static_cast<uint32_t>(tunnel)]);
            else if (service >= 0)
                applied = server.UpdateRule(m_rules.GetServices()[static_cast<uint32_t>(service)]);
            else
                server.DeleteRule(BasicString<wchar_t>(uuid.c_str()));
            if (!applied)
                GetLog().AppendInfo("The rule " + Utf8(uuid) + " is not fully active in the engine.");
        } catch (const LocalException& e) {
            // One failing rule does not keep the others from being applied. The failed ones are
            // gathered and reported together after the loop, when the new set is already saved and
            // stays in force.
            GetLog().AppendError("The rule " + Utf8(uuid) + " could not be updated: " + Utf8(e.GetWhat()));
            failed += (failed.empty() ? "" : ", ") + Utf8(uuid);
        }
    }
    if (!failed.empty())
        throw std::runtime_error("The rules were saved but the engine could not apply them: " + failed);
}

void ServiceHost::UpdateRules(const std::wstring& xml)
{
    // Parsing and checking need no shared state and are done before the lock. Invalid XML becomes
    // a ClientFault, so that the caller is told the request was wrong.
    std::unique_ptr<RuleSet> incoming;
    try {
        incoming.reset(new RuleSet(BasicString<wchar_t>(xml.c_str())));
    } catch (const InvalidXmlException& e) {
        throw ClientFault(Utf8(e.GetWhat()));
    }
    if (incoming->GetSize() == 0)
        return;
    std::vector<std::wstring> uuids;
    std::set<std::wstring> seen;
    // Services and tunnels share one set of seen UUIDs. If the same UUID came as both,
    // ReplaceOrAppend would add the service and then remove it again for the tunnel.
    auto note = [&](const Rule& rule) {
        const std::wstring uuid = rule.GetUuid().GetCStr();
        if (!seen.insert(uuid).second)
            throw ClientFault("The rule " + Utf8(uuid) + " comes twice in the request.");
        uuids.push_back(uuid);
    };
    for (uint32_t i = 0; i < incoming->GetServices().GetSize(); ++i)
        note(incoming->GetServices()[i]);
    for (uint32_t i = 0; i < incoming->GetTunnels().GetSize(); ++i)
        note(incoming->GetTunnels()[i]);

    std::lock_guard<std::mutex> lock(m_mutex);
    // All replacements go into the copy, so a failure in any of them leaves m_rules unchanged.
    RuleSet candidate(m_rules);
    for (uint32_t i = 0; i < incoming->GetServices().GetSize(); ++i)
        ReplaceOrAppend(candidate.GetServices(), candidate.GetTunnels(), incoming->GetServices()[i]);
    for (uint32_t i = 0; i < incoming->GetTunnels().GetSize(); ++i)
        ReplaceOrAppend(candidate.GetTunnels(), candidate.GetServices(), incoming->GetTunnels()[i]);
    Save(candidate);
    m_rules.Swap(candidate);
    Bump();
    GetLog().AppendInfo("Rules updated: " + Count(uuids.size(), "rule") + ".");
    ApplyToEngine(uuids);
}

// The common path for enabling and deleting. `change` edits the candidate and returns false for an
// unknown UUID, which is then skipped without an error. For A, A, X with X unknown, only A is
// changed, and the log says "1 rule".
void ServiceHost::ChangeRules(const std::vector<std::wstring>& uuids,
                              const std::function<bool(RuleSet&, const std::wstring&)>& change, const char* what)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    RuleSet candidate(m_rules);
    std::vector<std::wstring> changed;
    for (const std::wstring& uuid : uuids) {
        if (std::find(changed.begin(), changed.end(), uuid) == changed.end() && change(candidate, uuid))
            changed.push_back(uuid);
    }
    // Nothing matched, so the file is not written and the rule set time stays as it is.
    if (changed.empty())
        return;
    Save(candidate);
    m_rules.Swap(candidate);
    Bump();
    GetLog().AppendInfo(std::string("Rules ") + what + ": " + Count(changed.size(), "rule") + ".");
    ApplyToEngine(changed);
}

void ServiceHost::EnableRules(const std::vector<std::wstring>& uuids, bool enable)
{
    ChangeRules(
        uuids,
        [enable](RuleSet& rules, const std::wstring& uuid) {
            const int tunnel = FindRule(rules.GetTunnels(), uuid);
            if (tunnel >= 0) {
                // Returns true even if the rule already had this setting, so it is saved and sent
                // to the engine again.
                rules.GetTunnels()[static_cast<uint32_t>(tunnel)].Enable(enable);
                return true;
            }
            const int service = FindRule(rules.GetServices(), uuid);
            if (service >= 0) {
                rules.GetServices()[static_cast<uint32_t>(service)].Enable(enable);
                return true;
            }
            return false;
        },
        enable ? "enabled" : "disabled");
}

// After the swap the deleted UUIDs are missing from m_rules, and that is what makes ApplyToEngine
// delete them from the engine too.
void ServiceHost::DeleteRules(const std::vector<std::wstring>& uuids)
{
    ChangeRules(
        uuids,
        [](RuleSet& rules, const std::wstring& uuid) {
            const int tunnel = FindRule(rules.GetTunnels(), uuid);
            if (tunnel >= 0) {
                rules.GetTunnels().Remove(static_cast<uint32_t>(tunnel));
                return true;
            }
            const int service = FindRule(rules.GetServices(), uuid);
            if (service >= 0) {
                rules.GetServices().Remove(static_cast<uint32_t>(service));
                return true;
            }
            return false;
        },
        "deleted");
}

// Works on the file alone and takes no lock, so reading a long log does not delay rule changes.
// Without a log file the list is empty.
std::vector<LogRecordEntry> ServiceHost::GetLogRecords(unsigned int count) const
{
    if (m_logFile.empty())
        return {};
    return ReadNewestLogRecords(m_logFile, std::min(count, kMaxLogRecords));
}

void ServiceHost::SetLogLevel(kors__LogLevel level)
{
    static const struct
    {
        kors__LogLevel protocol;
        LogLevel core;
        const char* saved;
    } kLevels[] = {{LOG_LEVEL_DEBUG, LEVEL_DEBUG, "information"},
                   {LOG_LEVEL_INFO, LEVEL_INFO, "information"},
                   {LOG_LEVEL_WARN, LEVEL_WARN, "warning"},
                   {LOG_LEVEL_ERROR, LEVEL_ERROR, "error"}};
    for (const auto& known : kLevels) {
        // A level outside the table matches no row and ends in the ClientFault after the loop,
        // before anything is saved.
        if (known.protocol != level)
            continue;
        std::lock_guard<std::mutex> lock(m_mutex);
        // Debugging lasts for this run only: the saved level stays "information".
        if (m_settings.saveLevel)
            m_settings.saveLevel(known.saved);
        GetLog().SetMinimumRegistrationLevel(known.core);
        GetLog().AppendInfo(std::string("Log level set to ") + known.saved +
                            (level == LOG_LEVEL_DEBUG ? " with debugging until the next start." : "."));
        return;
    }
    throw ClientFault("Unknown log level " + std::to_string(static_cast<int>(level)) + ".");
}

// Asks from the most detailed level to the least, as the first one that is switched on is the
// minimum in force.
kors__LogLevel ServiceHost::GetLogLevel() const
{
    Singletons::LogPolicy& log = GetLog();
    if (log.IsDebugRegistrationOn())
        return LOG_LEVEL_DEBUG;
    if (log.IsInfoRegistrationOn())
        return LOG_LEVEL_INFO;
    if (log.IsWarnsRegistrationOn())
        return LOG_LEVEL_WARN;
    return LOG_LEVEL_ERROR;
}

// Replaces the rule set by the one the migrate function delivers, restarting a running engine
// around the change. True also when there is nothing to migrate. If the engine does not start
// again, the result is false, the new rules stay in m_rules and m_isStarted is false.
bool ServiceHost::Migrate()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_settings.migrate)
        return true;
    try {
        const UniquePtr<RuleSet> migrated = m_settings.migrate();
        BasicString<unsigned char> before, after;
        m_rules.GetXml(before);
        migrated->GetXml(after);
        // The two sets are compared by their XML; when it is equal, the engine is not interrupted
        // and the rule set time does not move.
        if (std::strcmp(reinterpret_cast<const char*>(before.GetCStr()), reinterpret_cast<const char*>(after.GetCStr())) ==
            0)
            return true;
        const bool wasStarted = m_isStarted;
        if (wasStarted) {
            GetServer().Stop();
            // Cleared right after the stop, so the flag is correct even if a later step throws.
            m_isStarted = false;
        }
        m_rules = *migrated;
        Bump();
        GetLog().AppendInfo("The rule set was migrated: " + Count(m_rules.GetSize(), "rule") + ".");
        if (wasStarted) {
            GetServer().Start(m_rules, m_storage);
            m_isStarted = true;
        }
        return true;
    } catch (const LocalException& e) {
        GetLog().AppendError("The migration failed: " + Utf8(e.GetWhat()));
    } catch (const std::exception& e) {
        GetLog().AppendError(std::string("The migration failed: ") + e.what());
    }
    return false;
}

std::vector<kors__NetworkAdapterInfo> ServiceHost::GetNetworkAdapters() const
{
    // The two fixed entries come first, and the adapters found on the system follow. One without
    // an address is listed with an empty one.
    std::vector<kors__NetworkAdapterInfo> adapters(2);
    adapters[0].id = "all";
    adapters[0].name = "All network adapters";
    adapters[0].ipAddress = "*";
    adapters[1].id = "loopback";
    adapters[1].name = "Loopback";
    adapters[1].ipAddress = "127.0.0.1";
    for (const Mods::Inet::NetworkAdapter& adapter : Mods::Inet::ListNetworkAdapters()) {
        kors__NetworkAdapterInfo info;
        info.id = info.name = adapter.name;
        info.ipAddress = adapter.addresses.empty() ? "" : adapter.addresses.front();
        adapters.push_back(info);
    }
    return adapters;
}

std::vector<kors__SslCertificateShortInfo> ServiceHost::GetCertificates() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<kors__SslCertificateShortInfo> list;
    const UniquePtr<Collection<BasicString<wchar_t>>> ids = m_storage.GetInstalledIds();
    for (uint32_t i = 0; i < ids->GetSize(); ++i) {
        const BasicString<wchar_t>& id = (*ids)[i];
        try {
            list.push_back(DescribeCertificateShortly(id.GetCStr(), m_storage.IsPrivateCertificate(id),
                                                      *m_storage.GetCertificate(id)));
        } catch (const NotFoundException&) {
            // Deleted by another storage object meanwhile.
        }
    }
    return list;
}

kors__SslCertificateInfo ServiceHost::GetCertificate(const std::wstring& id) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const BasicString<wchar_t> key(id.c_str());
    try {
        return DescribeCertificate(id, m_storage.IsPrivateCertificate(key), *m_storage.GetCertificate(key));
    } catch (const NotFoundException&) {
        // An unknown identifier gives a default-constructed record and not an exception.
        return kors__SslCertificateInfo();
    }
}

void ServiceHost::DeleteCertificates(const std::vector<std::wstring>& ids)
{
    Collection<BasicString<wchar_t>> collection;
    for (const std::wstring& id : ids)
        collection.Append(BasicString<wchar_t>(id.c_str()));
    std::lock_guard<std::mutex> lock(m_mutex);
    m_storage.Delete(collection);
    // Counts the identifiers asked for, which need not equal the number of certificates removed.
    GetLog().AppendInfo("Certificates deleted: " + Count(ids.size(), "identifier") + ".");
}

// Returns an empty string on success and otherwise the text of the problem, so callers must look
// at the result. Without a key only the certificate is stored.
std::wstring ServiceHost::ImportX509(const std::vector<unsigned char>& certificate, const std::string& privateKeyPem)
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (privateKeyPem.empty()) {
            m_storage.Insert(Helpers::Crypto::X509Shared(certificate.data(), certificate.size()));
            GetLog().AppendInfo("A certificate was installed.");
            return L"";
        }
        const Helpers::Crypto::Key key(privateKeyPem);
        const Helpers::Crypto::X509Private both(certificate.data(), certificate.size(), key);
        // Checked before the insertion, so a pair that does not match leaves the storage
        // unchanged.
        if (X509_check_private_key(both.Get(), key.Get()) != 1)
            return L"Private key does not match the certificate";
        m_storage.Insert(both);
        GetLog().AppendInfo("A certificate with its private key was installed.");
        return L"";
    } catch (const LocalException& e) {
        return e.GetWhat();
    } catch (const std::exception& e) {
        return Wide(e.what());
    }
}

std::wstring ServiceHost::ImportPkcs12(const std::vector<unsigned char>& pkcs12, const std::string& password)
{
    try {
        // Decoding runs before the lock is taken, since deriving keys from the password can be
        // slow. The result follows the same convention as ImportX509.
        const UniquePtr<Helpers::Crypto::X509Private> imported =
            Helpers::Crypto::X509Private::ImportPkcs12(pkcs12.data(), pkcs12.size(), password.c_str());
        std::lock_guard<std::mutex> lock(m_mutex);
        m_storage.Insert(*imported);
        GetLog().AppendInfo("A PKCS#12 certificate was installed.");
        return L"";
    } catch (const LocalException& e) {
        return e.GetWhat();
    } catch (const std::exception& e) {
        return Wide(e.what());
    }
}

} // namespace KorvaneService
