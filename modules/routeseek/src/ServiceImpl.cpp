/*
 * Asks the Routeseek service over HTTP for relay proxies and tells it how they worked.
 * RequestProxies answers from the one cached relay if there is one, else runs an exchange on the
 * caller's thread; Report updates that cache at once and leaves the sending to the reporting
 * thread. Both share a single HTTP client, so exchanges run one at a time and a request may wait
 * for a report under way. exchangeMutex covers an exchange, clientMutex the client's replacement
 * and stopping, cacheMutex the cached relay; exchangeMutex is taken before clientMutex.
 */
#include <Korvane/Mods/Routeseek/ServiceImpl.h>

#include "ReportingThread.h"
#include "ServiceAnswer.h"
#include "ServiceTexts.h"

#include <Korvane/Mods/Inet/TcpEndpointAddress.h>
#include <Korvane/Mods/Routeseek/ServiceException.h>

#include <Korvane/Log.h>

#include <Korvane/Platform/HttpClient.h>
#include <Korvane/Platform/TextCodec.h>

#include <boost/format.hpp>

#include <cstdlib>
#include <mutex>
#include <optional>

namespace Korvane {
namespace Mods {
namespace Routeseek {

namespace {

using Platform::HttpClient;

const char kDefaultBaseUrl[] = "http://routeseek.example/";
// Starts with a comma because it is appended straight to a finished message.
const wchar_t kCheckSettings[] = L", please check Internet connection and endpoint proxy server settings";

std::string BaseUrl()
{
    // Read anew for each request; an unset and an empty variable both mean the default.
    const char* setting = std::getenv("KORVANE_ROUTESEEK_URL");
    std::string url = setting != nullptr && *setting != '\0' ? setting : kDefaultBaseUrl;
    // Paths are appended as they are: without the slash, `api` and `proxy/list` would run together
    // as `apiproxy/list`.
    if (url.back() != '/')
        url += '/';
    return url;
}

std::string Utf8(const std::wstring& text)
{
    return Platform::WideToUtf8(text.data(), text.size());
}

// Through the endpoint's first own proxy with that proxy's credentials only, or direct.
void SetRoute(HttpClient::Request& request, const Inet::ProxyList& own)
{
    if (own.empty())
        return;
    const Inet::Proxy& first = own.front();
    request.proxy = "http://" + Utf8(first.host) + ":" + std::to_string(first.port);
    request.hasProxyUser = !first.user.empty();
    request.proxyUser = Utf8(first.user);
    request.proxyPassword = Utf8(first.password);
}

std::vector<std::string> NoCacheHeaders()
{
    return {"Pragma: no-cache", "Cache-Control: no-cache"};
}

std::wstring FailureText(const HttpClient::Result& result)
{
    const wchar_t* text = L"Could not read Routeseek service response";
    switch (result.failedStage) {
    case HttpClient::Stage::OPENING:
        text = L"Unable open connection to the Routeseek service";
        break;
    case HttpClient::Stage::ROUTE:
        text = L"Unable to connect to the Routeseek service";
        break;
    case HttpClient::Stage::CREDENTIALS:
        text = L"Unable to setup connection to the Routeseek service";
        break;
    case HttpClient::Stage::REQUEST:
        text = L"Unable to send request to the Routeseek service";
        break;
    case HttpClient::Stage::TRANSFER:
        text = L"Unable to communicate with the Routeseek service";
        break;
    case HttpClient::Stage::NONE:
    case HttpClient::Stage::READING:
        break;
    }
    const std::wstring error = Platform::Utf8ToWide(reinterpret_cast<const unsigned char*>(result.error.data()),
                                                     result.error.size());
    // With the error `refused` and code 7, the text is followed by `: "refused (7)"` and then the
    // hint.
    return (boost::wformat(L"%1%: \"%2% (%3%)\"%4%") % text % error % result.code % kCheckSettings).str();
}

// Marked noreturn, so that RequestProxies can end on a call to it without returning a value.
[[noreturn]] void ThrowNoPath(const std::wstring& reason)
{
    throw ServiceException(
        (boost::wformat(L"Routeseek service could not find network path: %1%") % reason).str().c_str());
}

} // namespace

class ServiceImpl::Implementation
{
public:
    // Members are built in the order of their declaration: the timeouts have their values before
    // Settings reads them, and the client exists before the reporter's thread starts.
    Implementation() : client(new HttpClient(Settings())), reporter([this] { Interrupt(); }) {}

    // Holds the exchange lock for the whole exchange; a failed one drops the handle, so the next one
    // connects again.
    HttpClient::Result Exchange(const HttpClient::Request& request)
    {
        // clientMutex is not taken here, so that Interrupt can stop the client in the middle of
        // Perform.
        std::lock_guard<std::mutex> lock(exchangeMutex);
        HttpClient::Result result = client->Perform(request);
        if (result.failedStage != HttpClient::Stage::NONE)
            client->Reset();
        return result;
    }

    // Runs on the reporting thread, where nobody waits for the result: a failure is only logged
    // and the report is not repeated.
    void Send(const HttpClient::Request& request)
    {
        const HttpClient::Result result = Exchange(request);
        if (result.failedStage != HttpClient::Stage::NONE)
            GetLog().AppendDebug(Narrow(FailureText(result)));
    }

    void SetTimeouts(long connectMs, long totalMs)
    {
        // Waits for a running exchange to end, so that the old client is not destroyed while in
        // use; the second lock keeps Interrupt off the pointer meanwhile.
        std::lock_guard<std::mutex> exchangeLock(exchangeMutex);
        std::lock_guard<std::mutex> clientLock(clientMutex);
        connectTimeoutMs = connectMs;
        totalTimeoutMs = totalMs;
        client.reset(new HttpClient(Settings()));
        // An earlier stop went to the old client, so it has to be passed on to the new one.
        if (isStopping)
            client->Stop();
    }

    // The relay of the latest reported success, shared by all endpoints and guarded by cacheMutex;
    // a reported failure empties it, whichever relay failed.
    std::optional<Inet::Proxy> cachedProxy;
    std::mutex cacheMutex;

private:
    HttpClient::Settings Settings() const
    {
        HttpClient::Settings settings;
        settings.userAgent = "Korvane";
        settings.connectTimeoutMs = connectTimeoutMs;
        settings.totalTimeoutMs = totalTimeoutMs;
        return settings;
    }

    // Called by the reporter's destructor. Waiting for exchangeMutex here would hold up the
    // shutdown until the running exchange ended by itself.
    void Interrupt()
    {
        std::lock_guard<std::mutex> lock(clientMutex);
        isStopping = true;
        client->Stop();
    }

    // Declared ahead of the client, so it is built before it and destroyed after it.
    Platform::HttpLibrary library;
    long connectTimeoutMs = 10000;
    long totalTimeoutMs = 30000;
    std::mutex exchangeMutex;
    // Guards the client's replacement against Interrupt, which must not wait for a running exchange.
    std::mutex clientMutex;
    bool isStopping = false;
    std::unique_ptr<HttpClient> client;

public:
    // Last, so that it stops first: its thread uses everything above.
    ReportingThread reporter;
};

// Built on the first call, by one thread even if several arrive together, and destroyed at program
// exit, which joins the reporting thread.
ServiceImpl& ServiceImpl::GetInstance()
{
    static ServiceImpl instance;
    return instance;
}

ServiceImpl::ServiceImpl() : m_implementation(new Implementation())
{
}

ServiceImpl::~ServiceImpl() = default;

// Returns false for the cached relay and true for a list from the service; ConnectFresh decides by
// this whether to ask again. The list is not empty in either case, and a ServiceException leaves
// `proxies` as it was.
bool ServiceImpl::RequestProxies(Inet::ProxyList& proxies, const Inet::TcpEndpointAddress& endpoint)
{
    Implementation& state = *m_implementation;
    {
        std::lock_guard<std::mutex> lock(state.cacheMutex);
        if (state.cachedProxy) {
            proxies = {*state.cachedProxy};
            AppendDebugFormatted(GetLog(), "Routeseek restored proxy %1%:%2%.", Narrow(state.cachedProxy->host),
                                 state.cachedProxy->port);
            return false;
        }
    }
    const Inet::ProxyList& own = endpoint.GetProxyList();
    HttpClient::Request request;
    request.url = BaseUrl() + "proxy/list?e=" + EncodeFormValue(EndpointText(endpoint.GetHostName(), endpoint.GetPort())) +
                  "&v=" + EncodeFormValue(ConvertString(kServiceVersion).GetCStr()) + "&p=" + std::to_string(own.size());
    request.headers = NoCacheHeaders();
    SetRoute(request, own);
    AppendDebugFormatted(GetLog(), "Requesting Routeseek service for endpoint %1%:%2% (using proxy: %3%).",
                         Narrow(endpoint.GetHostName()), endpoint.GetPort(),
                         own.empty() ? std::string("no") : Narrow(EndpointText(own.front().host, own.front().port)));
    const HttpClient::Result result = state.Exchange(request);
    if (result.failedStage != HttpClient::Stage::NONE) {
        const std::wstring text = FailureText(result);
        GetLog().AppendWarn(Narrow(text));
        throw ServiceException(text.c_str());
    }
    ServiceAnswer answer = ReadServiceAnswer(result.body, !own.empty());
    // Status 0 without a usable line falls through to the last throw, just like an unknown status.
    if (answer.status == 0 && !answer.proxies.empty()) {
        proxies = std::move(answer.proxies);
        return true;
    }
    if (answer.status == 1)
        ThrowNoPath(answer.text.empty() ? L"unknown error" : answer.text);
    if (answer.status == 201) {
        const std::wstring offline = std::wstring(L"could not connect to the online service") + kCheckSettings;
        GetLog().AppendWarn(Narrow(offline));
        ThrowNoPath(offline);
    }
    ThrowNoPath(L"service temporarily unavailable, please try to use it later");
}

// Being noexcept, it would end the program if an exception escaped. So everything is caught, and
// trouble in here costs only the report, not the connection failure that ConnectThrough is about
// to rethrow.
void ServiceImpl::Report(const Inet::TcpEndpointAddress& used, const std::string& kind, const Inet::Proxy& relay,
                         bool isSuccess) noexcept
{
    try {
        Implementation& state = *m_implementation;
        {
            std::lock_guard<std::mutex> lock(state.cacheMutex);
            if (isSuccess) {
                // A success through the relay already cached sends no report.
                if (state.cachedProxy && *state.cachedProxy == relay)
                    return;
                state.cachedProxy = relay;
                AppendDebugFormatted(GetLog(), "Routeseek cached proxy %1%:%2%.", Narrow(relay.host), relay.port);
            } else {
                state.cachedProxy.reset();
            }
        }
        // The cascade used ends with the relay proxy; the hops before it are the endpoint's own.
        Inet::ProxyList own = used.GetProxyList();
        // The cascade A, R becomes A: `p` is 1, the request goes through A, and R is named in `h`.
        if (!own.empty())
            own.pop_back();
        HttpClient::Request request;
        request.method = "POST";
        request.url = BaseUrl() + "report/" + kind;
        request.headers = NoCacheHeaders();
        request.headers.push_back("Content-Type: application/x-www-form-urlencoded");
        request.body = "e=" + EncodeFormValue(EndpointText(used.GetHostName(), used.GetPort())) +
                       "&v=" + EncodeFormValue(ConvertString(kServiceVersion).GetCStr()) +
                       "&p=" + std::to_string(own.size()) + "&h=" + EncodeFormValue(EndpointText(relay.host, relay.port));
        SetRoute(request, own);
        // The job holds its own copy of the request; the reference to `state` stays valid because
        // the reporter joins its thread before the other members are destroyed.
        if (!state.reporter.Push([&state, request] { state.Send(request); }))
            AppendDebugFormatted(GetLog(), "Routeseek report queue is full: the report \"%1%\" is dropped.", kind);
    } catch (...) {
        try {
            GetLog().AppendDebug("Routeseek report could not be queued.");
        } catch (...) {
        }
    }
}

void ServiceImpl::SetTimeoutsForTesting(long connectMs, long totalMs)
{
    m_implementation->SetTimeouts(connectMs, totalMs);
}

void ServiceImpl::WaitForReportsForTesting()
{
    m_implementation->reporter.WaitUntilIdle();
}

void ServiceImpl::ForgetCachedProxyForTesting()
{
    std::lock_guard<std::mutex> lock(m_implementation->cacheMutex);
    m_implementation->cachedProxy.reset();
}

} // namespace Routeseek
} // namespace Mods
} // namespace Korvane
