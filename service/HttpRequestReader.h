#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace KorvaneService {

// One HTTP request read whole from a connection, within limits, before anything parses it.
struct HttpRequest
{
    std::string method;
    std::string body;        // chunked bodies decoded
    // The request as the SOAP runtime reads it: the request line and headers with one Content-Length in
    // place of the framing headers and without Expect (answered here), then the body.
    std::string normalized;
};

class HttpRequestReader
{
public:
    enum class Outcome { Complete, Closed, TimedOut, Stopped, TooLarge, BadFraming };

    static const std::size_t kMaxBodySize = 32 * 1024 * 1024;
    static const std::size_t kMaxHeaderSize = 64 * 1024;

    // Reads the socket (non-blocking) and gives up when the wake descriptor turns readable.
    HttpRequestReader(int socket, int wake);

    // Waits for the first byte of the next request; Complete when it is there.
    Outcome WaitForRequest(std::chrono::milliseconds idle);
    // The whole request by the deadline. TooLarge is known from a declared length before the body is read.
    Outcome Read(HttpRequest& request, std::chrono::steady_clock::time_point deadline);

private:
    Outcome Fill(std::chrono::steady_clock::time_point deadline);
    Outcome ReadChunked(std::size_t offset, std::string& body, std::chrono::steady_clock::time_point deadline);

    int m_socket;
    int m_wake;
    std::string m_pending;   // bytes read beyond the current request
};

} // namespace KorvaneService
