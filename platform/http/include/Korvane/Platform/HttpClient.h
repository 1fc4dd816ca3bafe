#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace Korvane {
namespace Platform {

// libcurl's process-wide state: made before the first client and dropped after the last one.
class HttpLibrary
{
public:
    // Throws std::runtime_error when libcurl cannot start.
    HttpLibrary();
    ~HttpLibrary();
    HttpLibrary(const HttpLibrary&) = delete;
    HttpLibrary& operator=(const HttpLibrary&) = delete;
};

// One HTTP(S) client over a kept libcurl handle, so that the next exchange may reuse the connection. One
// caller at a time; only Stop may be called from another thread. Redirects are never followed, peer and
// host are always verified over https, and the environment's proxy settings are never used.
class HttpClient
{
public:
    struct Settings
    {
        std::string userAgent;
        long connectTimeoutMs = 10000;
        long totalTimeoutMs = 30000;
        // An answer body past this many bytes ends the transfer with a write error.
        std::size_t answerLimit = 64 * 1024;
    };

    struct Request
    {
        // "GET" or "POST".
        std::string method = "GET";
        std::string url;
        // Whole header lines without their line end.
        std::vector<std::string> headers;
        std::string body;
        // "http://host:port" of the HTTP proxy to go through, or empty for a direct connection.
        std::string proxy;
        // Sent to the proxy only when hasProxyUser; an empty user would still send an authorization.
        bool hasProxyUser = false;
        std::string proxyUser;
        std::string proxyPassword;
    };

    // The step that failed, for the caller's wording.
    enum class Stage
    {
        NONE,
        // No handle could be made.
        OPENING,
        // The proxy options were refused.
        ROUTE,
        // The proxy credentials were refused.
        CREDENTIALS,
        // The URL or method was refused.
        REQUEST,
        // The transfer failed before any body byte arrived.
        TRANSFER,
        // The transfer failed after body bytes, or the body passed the limit.
        READING
    };

    struct Result
    {
        Stage failedStage = Stage::NONE;
        // libcurl's code and its text; 0 and empty on success.
        int code = 0;
        std::string error;
        // The HTTP status; 0 when none arrived.
        long status = 0;
        std::string body;
    };

    // The handle is made by the first exchange.
    explicit HttpClient(const Settings& settings);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Never throws for a failed exchange: the result says what failed. Any HTTP status delivers its body.
    Result Perform(const Request& request);
    // Drops the handle and its kept connections; the next exchange makes a new one and connects again.
    void Reset();
    // Makes the running and every later transfer end at once with an aborted result. Any thread.
    void Stop();

private:
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);
    static int OnProgress(void* self, long long, long long, long long, long long);
    bool Configure(const Request& request, Result& result);

    const Settings m_settings;
    void* m_handle;
    std::atomic<bool> m_isStopped{false};
    std::string* m_body = nullptr;
    bool m_isOverLimit = false;
};

} // namespace Platform
} // namespace Korvane
