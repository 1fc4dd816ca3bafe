/*
 * Runs one HTTP exchange at a time over a libcurl easy handle that is kept between exchanges.
 * Perform makes the handle if needed, has Configure set the options, builds the header list, runs
 * the transfer and turns libcurl's code into a Result. During the transfer libcurl calls back into
 * the client: OnBody gathers the answer in the running exchange's result and OnProgress watches
 * the flag that Stop sets. That atomic flag is the one member another thread may touch; the
 * handle, body pointer and limit flag belong to the calling thread.
 */
#include <Korvane/Platform/HttpClient.h>

#include <curl/curl.h>

#include <memory>
#include <stdexcept>

namespace Korvane {
namespace Platform {

namespace {

struct HeaderListDeleter
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Success leaves the result's defaults alone, so a stage other than NONE comes from a call here.
void Fail(HttpClient::Result& result, HttpClient::Stage stage, CURLcode code)
{
    result.failedStage = stage;
    result.code = code;
    result.error = curl_easy_strerror(code);
}

} // namespace

HttpLibrary::HttpLibrary()
{
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        throw std::runtime_error("libcurl could not be initialised");
}

HttpLibrary::~HttpLibrary()
{
    curl_global_cleanup();
}

HttpClient::HttpClient(const Settings& settings) : m_settings(settings), m_handle(nullptr)
{
}

HttpClient::~HttpClient()
{
    Reset();
}

void HttpClient::Reset()
{
    // The handle is nulled afterwards, so a second Reset or the destructor does not free it twice,
    // and Perform sees that it must make a new one.
    if (m_handle != nullptr)
        curl_easy_cleanup(static_cast<CURL*>(m_handle));
    m_handle = nullptr;
}

void HttpClient::Stop()
{
    // Nothing here clears the flag again, Reset included, so a stopped client stays stopped.
    m_isStopped = true;
}

std::size_t HttpClient::OnBody(char* data, std::size_t size, std::size_t count, void* self)
{
    HttpClient& client = *static_cast<HttpClient*>(self);
    const std::size_t length = size * count;
    // A body of exactly the limit is accepted. With the default 65536, 60000 bytes held and 16384
    // arriving make 76384, so the piece is dropped whole. Returning a count other than the one
    // delivered makes libcurl end the transfer with CURLE_WRITE_ERROR.
    if (client.m_body->size() + length > client.m_settings.answerLimit) {
        client.m_isOverLimit = true;
        return 0;
    }
    client.m_body->append(data, length);
    return length;
}

int HttpClient::OnProgress(void* self, long long, long long, long long, long long)
{
    // A nonzero return makes libcurl abort the transfer with CURLE_ABORTED_BY_CALLBACK.
    return static_cast<HttpClient*>(self)->m_isStopped ? 1 : 0;
}

// Every option a kept handle may still carry from the exchange before is set again.
bool HttpClient::Configure(const Request& request, Result& result)
{
    CURL* handle = static_cast<CURL*>(m_handle);
    CURLcode code = CURLE_OK;
    // Keeps the first failure. Later options are still tried, since the argument is evaluated
    // before the call, but they cannot overwrite the code. Checking it after each group tells
    // which stage to report.
    const auto set = [&code](CURLcode step) {
        if (code == CURLE_OK)
            code = step;
    };
    set(curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L));
    set(curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1));
    set(curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L));
    set(curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L));
    set(curl_easy_setopt(handle, CURLOPT_USERAGENT, m_settings.userAgent.c_str()));
    set(curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, m_settings.connectTimeoutMs));
    set(curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, m_settings.totalTimeoutMs));
    set(curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &HttpClient::OnBody));
    set(curl_easy_setopt(handle, CURLOPT_WRITEDATA, this));
    set(curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L));
    set(curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &HttpClient::OnProgress));
    set(curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this));
    if (code != CURLE_OK) {
        Fail(result, Stage::REQUEST, code);
        return false;
    }
    // An empty proxy text turns off the environment's proxies, and an empty bypass list keeps a named proxy
    // in use whatever no_proxy says.
    set(curl_easy_setopt(handle, CURLOPT_PROXY, request.proxy.c_str()));
    set(curl_easy_setopt(handle, CURLOPT_NOPROXY, ""));
    set(curl_easy_setopt(handle, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP)));
    if (code != CURLE_OK) {
        Fail(result, Stage::ROUTE, code);
        return false;
    }
    // Credentials without a proxy are ignored. The null pointers clear what an earlier exchange
    // left on the kept handle.
    const bool hasUser = request.hasProxyUser && !request.proxy.empty();
    set(curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, hasUser ? request.proxyUser.c_str() : nullptr));
    set(curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, hasUser ? request.proxyPassword.c_str() : nullptr));
    if (code != CURLE_OK) {
        Fail(result, Stage::CREDENTIALS, code);
        return false;
    }
    set(curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str()));
    // The size must be set before COPYPOSTFIELDS, which copies that many bytes; otherwise libcurl
    // would measure the body with strlen and cut it at the first NUL.
    if (request.method == "POST") {
        set(curl_easy_setopt(handle, CURLOPT_POST, 1L));
        set(curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size())));
        set(curl_easy_setopt(handle, CURLOPT_COPYPOSTFIELDS, request.body.c_str()));
    } else if (request.method == "GET") {
        set(curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L));
    } else {
        // The comparison is exact, so "PUT" and also "get" end here as a REQUEST failure.
        code = CURLE_UNSUPPORTED_PROTOCOL;
    }
    if (code != CURLE_OK) {
        Fail(result, Stage::REQUEST, code);
        return false;
    }
    return true;
}

HttpClient::Result HttpClient::Perform(const Request& request)
{
    Result result;
    if (m_handle == nullptr)
        m_handle = curl_easy_init();
    if (m_handle == nullptr) {
        Fail(result, Stage::OPENING, CURLE_FAILED_INIT);
        return result;
    }
    if (!Configure(request, result))
        return result;
    CURL* handle = static_cast<CURL*>(m_handle);
    std::unique_ptr<curl_slist, HeaderListDeleter> headers;
    for (const std::string& line : request.headers) {
        curl_slist* longer = curl_slist_append(headers.get(), line.c_str());
        // The list built so far still belongs to the smart pointer and is freed on return.
        if (longer == nullptr) {
            Fail(result, Stage::REQUEST, CURLE_OUT_OF_MEMORY);
            return result;
        }
        // Appending to a non-empty list returns the same head. Without the release, reset would
        // free the very list it had just stored.
        headers.release();
        headers.reset(longer);
    }
    if (curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get()) != CURLE_OK) {
        Fail(result, Stage::REQUEST, CURLE_BAD_FUNCTION_ARGUMENT);
        return result;
    }
    // OnBody writes through this pointer, which is valid just for the transfer because the result
    // is a local.
    m_body = &result.body;
    m_isOverLimit = false;
    // A client already stopped does not even connect.
    const CURLcode code = m_isStopped ? CURLE_ABORTED_BY_CALLBACK : curl_easy_perform(handle);
    m_body = nullptr;
    // The list dies here: the handle must not keep a pointer to it.
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &result.status);
    // The limit flag matters when the first piece alone is too large: the body is then still
    // empty, yet bytes did arrive, so the stage is READING.
    if (code != CURLE_OK)
        Fail(result, result.body.empty() && !m_isOverLimit ? Stage::TRANSFER : Stage::READING, code);
    return result;
}

} // namespace Platform
} // namespace Korvane
