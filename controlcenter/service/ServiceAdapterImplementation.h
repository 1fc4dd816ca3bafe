#pragma once

#include "KorvaneService.h"
#include "PollingSignals.h"
#include "ServiceAdapter.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The adapter's state and its operations, run on the request threads: each takes the recursive mutex for
// its whole call, so requests and polls share the one SOAP context one at a time. Failures throw
// ConnectionError or ServiceError for the request thread to keep.
class ServiceAdapter::Implementation
{
public:
    class ConnectionError;

    // handler null: requests only, no polling thread.
    Implementation(EventSink* handler, const std::wstring& endpoint, int64_t lastKnownErrorTime,
                   int64_t lastKnownWarnTime, const Settings& settings, bool polling);
    // Stops posting, ends the polling thread (waiting for a poll in progress).
    ~Implementation();

    // From here on nothing is posted, even by a poll that is running.
    void CutEvents();

    bool Start();
    bool Stop();
    bool UpdateRules(const std::wstring& xml);
    bool GetRuleSet(Korvane::RuleSet& rules);
    bool DeleteRules(const std::vector<std::wstring>& uuids);
    bool EnableRules(const std::vector<std::wstring>& uuids);
    bool DisableRules(const std::vector<std::wstring>& uuids);
    bool GetLogRecords(uint32_t number, std::vector<kors__LogRecord>& records);
    bool SetLogLevel(kors__LogLevel level);
    kors__LogLevel GetLogLevel();
    bool GetNetworkAdapters(bool refresh, std::vector<kors__NetworkAdapterInfo>& adapters);
    bool Migrate();
    bool GetUpnpStatus(std::wstring& externalAddress, std::wstring& localAddress);
    std::optional<std::wstring> GetCachedUpnpStatus();
    bool GetSslCertificates(std::vector<kors__SslCertificateShortInfo>& certificates);
    bool GetSslCertificate(const std::wstring& id, kors__SslCertificateInfo& certificate);
    bool DeleteSslCertificates(const std::vector<std::wstring>& ids);
    // The service's error text, empty when the certificate was installed.
    std::wstring ImportSslCertificateX509(const std::vector<unsigned char>& certificate, const std::string& privateKey);
    std::wstring ImportSslCertificatePkcs12(const std::vector<unsigned char>& certificate, const std::string& password);

    bool IsConnected() const { return m_connected; }
    bool IsStarted() const { return m_lastStarted; }
    uint64_t GetLogSize() const { return m_lastLogSize; }
    int64_t GetLastKnownErrorTime() const { return m_lastErrorTime; }
    int64_t GetLastKnownWarnTime() const { return m_lastWarnTime; }
    const std::wstring& GetEndpoint() const { return m_endpoint; }

    // The comparison of one polled state with the last one, posting what changed; polling thread only.
    void ProcessState(const kors__ServiceState& state);

private:
    enum class After { Nothing, Refresh };

    // Runs call(proxy) under the mutex with the given receive limit; a connection found closed (-1
    // before the limit) is tried once more, and call rebuilds its arguments for it. Throws
    // ConnectionError on failure.
    template <typename Call>
    void GuardedCall(Call call, After after, std::chrono::milliseconds limit);
    [[noreturn]] void RaiseError(int status);
    void ApplyLimits(std::chrono::milliseconds receive);

    void PollLoop();
    // One CheckState, no second try.
    bool Poll(kors__ServiceState& state);
    void PostEvent(EventId id);

    std::mutex m_sinkMutex;
    EventSink* m_handler;
    KorvaneService m_proxy;
    std::recursive_mutex m_mutex;
    std::string m_narrowEndpoint;
    std::wstring m_endpoint;
    TimeLimits m_limits;
    std::chrono::milliseconds m_pollInterval;
    PollingSignals m_signals;
    std::atomic<int64_t> m_lastErrorTime;
    std::atomic<int64_t> m_lastWarnTime;
    std::atomic<int64_t> m_lastRuleSetTime{0};
    std::atomic<bool> m_lastStarted{false};
    std::atomic<uint64_t> m_lastLogSize{0};
    std::atomic<bool> m_connected{false};
    std::vector<kors__NetworkAdapterInfo> m_adapters;
    std::optional<std::string> m_lastExternalAddress;
    std::thread m_pollingThread;
};

// A SOAP call failed; the text says how, in the user's words.
class ServiceAdapter::Implementation::ConnectionError : public Korvane::LocalException
{
public:
    explicit ConnectionError(const wchar_t* text);
    Korvane::UniquePtr<Korvane::LocalException> Clone() const override;
};
