#pragma once

// The Control Center's only way to the Korvane service, free of any GUI toolkit: every request runs on
// a worker thread of its own while the calling thread waits (behind a wait indicator when the wait grows
// long), every failure reaches the user as a text through the error reporter and the caller as a neutral
// result, and a polling thread reports the service's changes as event ids.

#include "soapH.h"

#include <Korvane/Exceptions.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Korvane {
class RuleSet;
}

class ServiceAdapter
{
public:
    // What the polling thread reports; the toolkit's Event carries one of these as its identifier.
    enum EventId
    {
        ID_LOG_NEW_ERROR = 0,
        ID_LOG_NEW_WARNING = 1,
        ID_LOG_SIZE_CHANGED = 2,
        ID_RULE_SET_CHANGED = 3,
        ID_STARTED_CHANGED = 4,
        ID_CONNECTION_ESTABLISHED = 5,
        ID_CONNECTION_LOST = 6,
        ID_CONNECTION_FAILED = 7
    };

    // The toolkit's event (SERVICE_ADAPTER_EVENT), defined beside the GUI.
    class Event;

    // Shown by the requesting thread once a request has run for about 225 ms, pulsed every 25 ms on that
    // thread (which may handle other events meanwhile, and so start a nested request), closed when the
    // request ends.
    class WaitIndicator
    {
    public:
        virtual ~WaitIndicator() {}
        virtual void Show(const std::wstring& text) = 0;
        virtual void Pulse() = 0;
        virtual void Close() = 0;
    };

    // Takes event ids from the polling thread; it only queues them for the GUI thread.
    class EventSink
    {
    public:
        virtual ~EventSink() {}
        virtual void Post(EventId id) = 0;
    };

    // Shows a failure on the requesting thread; the text is shown as it is, never used as a pattern.
    class ErrorReporter
    {
    public:
        virtual ~ErrorReporter() {}
        virtual void ShowError(const std::wstring& text) = 0;
    };

    // How long the service may take. A receive that outlasts its limit fails the request with
    // "Korvane service did not answer within N seconds." and is never sent again.
    struct TimeLimits
    {
        std::chrono::milliseconds connect{5000};
        std::chrono::milliseconds transfer{30000};
        // Start, Stop, Migrate and GetUpnpStatus: every rule is activated, routers are discovered.
        std::chrono::milliseconds longTransfer{120000};
        std::chrono::milliseconds poll{10000};
    };

    // The seams (either may be null: no indicator, failures not shown) and the rhythm.
    struct Settings
    {
        WaitIndicator* waitIndicator = nullptr;
        ErrorReporter* errorReporter = nullptr;
        std::chrono::milliseconds pollInterval{2500};
        TimeLimits timeLimits;
    };

    class ServiceError;
    class Implementation;

    // The full adapter: polls the service at once and then every interval, posting to the handler
    // (which may be null). The two times are the last ones the previous run saw.
    ServiceAdapter(EventSink* handler, const std::wstring& endpoint, int64_t lastKnownErrorTime,
                   int64_t lastKnownWarnTime, const Settings& settings);
    ServiceAdapter(EventSink* handler, const std::wstring& endpoint, int64_t lastKnownErrorTime,
                   int64_t lastKnownWarnTime);
    // Requests only: no polling thread, no events.
    ServiceAdapter(const std::wstring& endpoint, const Settings& settings);
    explicit ServiceAdapter(const std::wstring& endpoint);
    ~ServiceAdapter();
    ServiceAdapter(const ServiceAdapter&) = delete;
    ServiceAdapter& operator=(const ServiceAdapter&) = delete;

    // A new full adapter with the same settings; it runs before the old one goes, and the old one posts
    // nothing from the moment the new one exists.
    void Reset(EventSink* handler, const std::wstring& endpoint, int64_t lastKnownErrorTime,
               int64_t lastKnownWarnTime);

    // Requests, on a worker thread each. On failure the text has been shown and the caller gets false,
    // LOG_LEVEL_INFO or its arguments as the table of each says; changing requests make the polling
    // thread poll at once when they succeed.
    bool Start();
    bool Stop();
    // An empty rule set sends nothing and counts as done.
    bool UpdateRules(const Korvane::RuleSet& rules);
    // The rule set is replaced only by a complete, valid answer.
    void GetRuleSet(Korvane::RuleSet& rules);
    bool DeleteRules(const std::set<std::wstring>& uuids);
    bool EnableRules(const std::set<std::wstring>& uuids);
    bool DisableRules(const std::set<std::wstring>& uuids);
    // The list holds the answer; after a failure while receiving it is empty, after one while sending
    // it is as it was.
    void GetLogRecords(uint32_t number, std::vector<kors__LogRecord>& records);
    void SetLogLevel(kors__LogLevel level);
    kors__LogLevel GetLogLevel();
    // Asks the service only when refresh is true or nothing is kept yet.
    void GetNetworkAdapters(bool refresh, std::vector<kors__NetworkAdapterInfo>& adapters);
    // On the calling thread, without an indicator.
    bool Migrate();
    // Whether a router was found; the texts change only on success.
    bool GetUpnpStatus(std::wstring& externalAddress, std::wstring& localAddress);
    // The external address of the last GetUpnpStatus (empty after a failed one); none before the first.
    std::optional<std::wstring> GetCachedUpnpStatus();
    void GetSslCertificates(std::vector<kors__SslCertificateShortInfo>& certificates);
    void GetSslCertificate(const std::wstring& id, kors__SslCertificateInfo& certificate);
    void DeleteSslCertificates(const std::vector<std::wstring>& ids);
    // The service's error text, when there is one, is shown as received.
    void ImportSslCertificateX509(const std::vector<unsigned char>& certificate, const std::string& privateKey);
    void ImportSslCertificatePkcs12(const std::vector<unsigned char>& certificate, const std::string& password);

    // What the polling thread saw last.
    bool IsConnected() const;
    bool IsStarted() const;
    uint64_t GetLogSize() const;
    int64_t GetLastKnownErrorTime() const;
    int64_t GetLastKnownWarnTime() const;
    const std::wstring& GetEndpoint() const;

private:
    // Runs the request on a worker thread while this thread waits; a caught error is shown and gives
    // the failure value.
    template <typename Result, typename Request>
    Result ExecuteRequest(const wchar_t* text, Request request, Result failure);
    void ShowError(const std::wstring& text) const;

    Settings m_settings;
    std::unique_ptr<Implementation> m_implementation;
};

// The service answered something the client cannot use.
class ServiceAdapter::ServiceError : public Korvane::LocalException
{
public:
    explicit ServiceError(const wchar_t* text);
    Korvane::UniquePtr<Korvane::LocalException> Clone() const override;
};
