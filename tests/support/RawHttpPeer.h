#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace KorvaneTest {

// An HTTP server on 127.0.0.1 with a free port that records every request's bytes (headers and a body
// of its Content-Length) and plays one canned answer to each, or closes the connection instead.
class RawHttpPeer
{
public:
    RawHttpPeer();
    ~RawHttpPeer();
    RawHttpPeer(const RawHttpPeer&) = delete;
    RawHttpPeer& operator=(const RawHttpPeer&) = delete;

    uint16_t Port() const { return m_port; }
    std::string Endpoint() const;
    // The bytes written back to every following request; empty: close the connection unanswered.
    void SetAnswer(const std::string& bytes);
    std::vector<std::string> GetRequests() const;

private:
    void Run();
    void Serve(int connection);

    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    uint16_t m_port = 0;
    mutable std::mutex m_mutex;
    std::string m_answer;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

// A complete HTTP 200 answer carrying a SOAP 1.1 envelope around the body, in the service namespace.
std::string SoapAnswer(const std::string& body, const std::string& status = "200 OK");

// The service-control namespace URI of this build.
std::string ServiceNamespace();

} // namespace KorvaneTest
