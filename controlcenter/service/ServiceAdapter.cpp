/*
 * Turns service operations into blocking calls for the requesting thread. ExecuteRequest runs a
 * method of Implementation on a RequestThread, sleeps in short steps, drives the wait indicator
 * and turns a caught exception into a shown text and a failure value. Migrate and
 * GetCachedUpnpStatus run on the calling thread with their own handlers, and the state queries at
 * the end pass straight through. Each request holds a reference to the implementation current at
 * its start, which must stay alive until the request ends.
 */
#include "ServiceAdapter.h"

#include "RequestThread.h"
#include "ServiceAdapterImplementation.h"

#include <Korvane/RuleSet.h>

#include <chrono>

namespace {

// Stands in for requests that pass a null text.
const wchar_t kDefaultText[] = L"Requesting current state information, please wait...";
const wchar_t kImportText[] = L"Importing and installing SSL certificate, please wait...";
const auto kCheckPeriod = std::chrono::milliseconds(25);
// So a request that ends within about 225 ms shows nothing.
const int kQuietChecks = 9;

// The set's order carries over, so the list is sorted and free of duplicates: inserting "b", "a",
// "b" gives "a", "b".
std::vector<std::wstring> Ascending(const std::set<std::wstring>& uuids)
{
    return std::vector<std::wstring>(uuids.begin(), uuids.end());
}

} // namespace

ServiceAdapter::ServiceError::ServiceError(const wchar_t* text) : LocalException(text) {}

// Copies as ServiceError, so that an error caught by its base class in RequestThread keeps its own
// type.
Korvane::UniquePtr<Korvane::LocalException> ServiceAdapter::ServiceError::Clone() const
{
    return Korvane::UniquePtr<Korvane::LocalException>(new ServiceError(*this));
}

ServiceAdapter::ServiceAdapter(EventSink* handler, const std::wstring& endpoint, int64_t lastKnownErrorTime,
                               int64_t lastKnownWarnTime, const Settings& settings)
    : m_settings(settings),
      m_implementation(new Implementation(handler, endpoint, lastKnownErrorTime, lastKnownWarnTime, settings, true))
{
}

// The null handler, zero times and final false make the implementation one that serves requests
// only.
ServiceAdapter::ServiceAdapter(const std::wstring& endpoint, const Settings& settings)
    : m_settings(settings), m_implementation(new Implementation(nullptr, endpoint, 0, 0, settings, false))
{
}

// Default settings have neither indicator nor reporter, so a failure reaches the caller only as a
// neutral result.
ServiceAdapter::ServiceAdapter(EventSink* handler, const std::wstring& endpoint, int64_t lastKnownErrorTime,
                               int64_t lastKnownWarnTime)
    : ServiceAdapter(handler, endpoint, lastKnownErrorTime, lastKnownWarnTime, Settings())
{
}

ServiceAdapter::ServiceAdapter(const std::wstring& endpoint) : ServiceAdapter(endpoint, Settings()) {}

// Defaulted here, where Implementation is a complete type; the header only declares it, and
// unique_ptr could not delete it there.
ServiceAdapter::~ServiceAdapter() = default;

void ServiceAdapter::Reset(EventSink* handler, const std::wstring& endpoint, int64_t lastKnownErrorTime,
                           int64_t lastKnownWarnTime)
{
    // Events carry no adapter: a late failure of the old endpoint would read as the new one lost.
    m_implementation->CutEvents();
    // If this construction throws, the old implementation stays in place, but its events are
    // already cut.
    std::unique_ptr<Implementation> fresh(
        new Implementation(handler, endpoint, lastKnownErrorTime, lastKnownWarnTime, m_settings, true));
    // After the swap the local owns the old implementation, which is destroyed on return, once the
    // new one is in use.
    m_implementation.swap(fresh);
}

template <typename Result, typename Request>
Result ServiceAdapter::ExecuteRequest(const wchar_t* text, Request request, Result failure)
{
    // Should the indicator throw, this object's destructor still joins the worker before the
    // caller's locals, which the request uses by reference, go out of scope.
    RequestThread<Result> thread(std::function<Result()>(request), failure);
    thread.Run();
    // The flag is looked at before each sleep: a request that ends after 60 ms is noticed after
    // the third one, at about 75 ms, and no indicator appears.
    for (int check = 0; check < kQuietChecks && thread.IsRunning(); ++check)
        std::this_thread::sleep_for(kCheckPeriod);
    // The loop above ends either way, finished or out of checks, so the flag decides again.
    if (thread.IsRunning()) {
        WaitIndicator* indicator = m_settings.waitIndicator;
        if (indicator != nullptr)
            indicator->Show(text != nullptr ? text : kDefaultText);
        // Without an indicator the wait goes on in the same steps, only silently.
        while (thread.IsRunning()) {
            if (indicator != nullptr)
                indicator->Pulse();
            std::this_thread::sleep_for(kCheckPeriod);
        }
        if (indicator != nullptr)
            indicator->Close();
    }
    // The worker sets its finished flag as its last step, so this join is short. It is still
    // needed, because the error and the result may be read only after it.
    thread.Join();
    // The worker only stored a copy of the error; showing it here keeps the reporter on the
    // requesting thread.
    if (const Korvane::LocalException* error = thread.GetError()) {
        ShowError(error->GetWhat());
        return failure;
    }
    return thread.GetResult();
}

// Without a reporter the text is dropped.
void ServiceAdapter::ShowError(const std::wstring& text) const
{
    if (m_settings.errorReporter != nullptr)
        m_settings.errorReporter->ShowError(text);
}

bool ServiceAdapter::Start()
{
    // Resolved on the requesting thread before the worker starts, so the request works on this
    // object and does not read m_implementation from the worker. The other requests do the same.
    Implementation& implementation = *m_implementation;
    return ExecuteRequest(L"Starting Korvane, please wait...", [&] { return implementation.Start(); }, false);
}

bool ServiceAdapter::Stop()
{
    Implementation& implementation = *m_implementation;
    return ExecuteRequest(L"Stopping Korvane, please wait...", [&] { return implementation.Stop(); }, false);
}

bool ServiceAdapter::UpdateRules(const Korvane::RuleSet& rules)
{
    if (rules.GetSize() == 0)
        return true;
    Implementation& implementation = *m_implementation;
    return ExecuteRequest(
        L"Applying rule set changes, please wait...",
        [&] {
            // The XML is built on the worker too, so an exception thrown by GetXml is shown like a
            // failed request. The rule set is used by reference and must not change until the call
            // returns.
            Korvane::WideString xml;
            rules.GetXml(xml);
            return implementation.UpdateRules(xml.GetCStr());
        },
        false);
}

void ServiceAdapter::GetRuleSet(Korvane::RuleSet& rules)
{
    Implementation& implementation = *m_implementation;
    // The result is discarded: the caller sees a failure only through the shown text and its
    // unchanged rules.
    ExecuteRequest(L"Refreshing rule set, please wait...", [&] { return implementation.GetRuleSet(rules); }, false);
}

bool ServiceAdapter::DeleteRules(const std::set<std::wstring>& uuids)
{
    Implementation& implementation = *m_implementation;
    // Captured by reference below, which works because ExecuteRequest joins the worker before it
    // returns.
    const std::vector<std::wstring> list = Ascending(uuids);
    return ExecuteRequest(L"Deleting selected rules, please wait...", [&] { return implementation.DeleteRules(list); },
                          false);
}

bool ServiceAdapter::EnableRules(const std::set<std::wstring>& uuids)
{
    Implementation& implementation = *m_implementation;
    const std::vector<std::wstring> list = Ascending(uuids);
    return ExecuteRequest(L"Enabling selected rules, please wait...", [&] { return implementation.EnableRules(list); },
                          false);
}

bool ServiceAdapter::DisableRules(const std::set<std::wstring>& uuids)
{
    Implementation& implementation = *m_implementation;
    const std::vector<std::wstring> list = Ascending(uuids);
    return ExecuteRequest(L"Disabling selected rules, please wait...",
                          [&] { return implementation.DisableRules(list); }, false);
}

void ServiceAdapter::GetLogRecords(uint32_t number, std::vector<kors__LogRecord>& records)
{
    // The worker writes straight into the caller's list, so events handled during the wait must
    // not touch it.
    Implementation& implementation = *m_implementation;
    ExecuteRequest(L"Requesting service log, please wait...",
                   [&] { return implementation.GetLogRecords(number, records); }, false);
}

void ServiceAdapter::SetLogLevel(kors__LogLevel level)
{
    Implementation& implementation = *m_implementation;
    ExecuteRequest(nullptr, [&] { return implementation.SetLogLevel(level); }, false);
}

kors__LogLevel ServiceAdapter::GetLogLevel()
{
    Implementation& implementation = *m_implementation;
    // The fallback looks the same as a real answer of that level; only the shown text tells them
    // apart.
    return ExecuteRequest(nullptr, [&] { return implementation.GetLogLevel(); }, LOG_LEVEL_INFO);
}

void ServiceAdapter::GetNetworkAdapters(bool refresh, std::vector<kors__NetworkAdapterInfo>& adapters)
{
    Implementation& implementation = *m_implementation;
    ExecuteRequest(nullptr, [&] { return implementation.GetNetworkAdapters(refresh, adapters); }, false);
}

bool ServiceAdapter::Migrate()
{
    // No RequestThread catches errors here, so both handlers are needed. The specific one comes
    // first to keep the error's own text, and either way the result is false.
    try {
        return m_implementation->Migrate();
    } catch (const Korvane::LocalException& e) {
        ShowError(e.GetWhat());
    } catch (...) {
        ShowError(L"Unknown error");
    }
    return false;
}

bool ServiceAdapter::GetUpnpStatus(std::wstring& externalAddress, std::wstring& localAddress)
{
    Implementation& implementation = *m_implementation;
    // The worker writes both addresses, so they may be read only after the return.
    return ExecuteRequest(L"Getting information about UPnP device, please wait...",
                          [&] { return implementation.GetUpnpStatus(externalAddress, localAddress); }, false);
}

std::optional<std::wstring> ServiceAdapter::GetCachedUpnpStatus()
{
    // With the single handler, an exception of any type, LocalException included, is shown as
    // "Unknown error". The caller then gets the same empty optional as before the first status
    // request.
    try {
        return m_implementation->GetCachedUpnpStatus();
    } catch (...) {
        ShowError(L"Unknown error");
    }
    return std::nullopt;
}

void ServiceAdapter::GetSslCertificates(std::vector<kors__SslCertificateShortInfo>& certificates)
{
    Implementation& implementation = *m_implementation;
    ExecuteRequest(L"Getting installed SSL certificates list, please wait...",
                   [&] { return implementation.GetSslCertificates(certificates); }, false);
}

void ServiceAdapter::GetSslCertificate(const std::wstring& id, kors__SslCertificateInfo& certificate)
{
    Implementation& implementation = *m_implementation;
    ExecuteRequest(L"Getting SSL certificate, please wait...",
                   [&] { return implementation.GetSslCertificate(id, certificate); }, false);
}

void ServiceAdapter::DeleteSslCertificates(const std::vector<std::wstring>& ids)
{
    Implementation& implementation = *m_implementation;
    ExecuteRequest(L"Deleting certificates, please wait...", [&] { return implementation.DeleteSslCertificates(ids); },
                   false);
}

void ServiceAdapter::ImportSslCertificateX509(const std::vector<unsigned char>& certificate,
                                              const std::string& privateKey)
{
    Implementation& implementation = *m_implementation;
    // Two kinds of failure meet here. A thrown error has already been shown by ExecuteRequest and
    // yields the empty failure value, so it is not shown twice; a text in the service's answer
    // comes back as the result and is shown below.
    const std::wstring error =
        ExecuteRequest(kImportText, [&] { return implementation.ImportSslCertificateX509(certificate, privateKey); },
                       std::wstring());
    if (!error.empty())
        ShowError(error);
}

void ServiceAdapter::ImportSslCertificatePkcs12(const std::vector<unsigned char>& certificate,
                                                const std::string& password)
{
    Implementation& implementation = *m_implementation;
    // Empty means either success or a failure already shown, as with the X.509 import.
    const std::wstring error =
        ExecuteRequest(kImportText, [&] { return implementation.ImportSslCertificatePkcs12(certificate, password); },
                       std::wstring());
    if (!error.empty())
        ShowError(error);
}

// This and the following queries ask the implementation directly, without a worker, indicator or
// error handling.
bool ServiceAdapter::IsConnected() const
{
    return m_implementation->IsConnected();
}

bool ServiceAdapter::IsStarted() const
{
    return m_implementation->IsStarted();
}

uint64_t ServiceAdapter::GetLogSize() const
{
    return m_implementation->GetLogSize();
}

int64_t ServiceAdapter::GetLastKnownErrorTime() const
{
    return m_implementation->GetLastKnownErrorTime();
}

int64_t ServiceAdapter::GetLastKnownWarnTime() const
{
    return m_implementation->GetLastKnownWarnTime();
}

// The reference comes from the current implementation, so it should not be kept across Reset,
// which destroys that object.
const std::wstring& ServiceAdapter::GetEndpoint() const
{
    return m_implementation->GetEndpoint();
}
