#pragma once

#include "http/ConnectionServer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace KorvaneTest {

// An HTTP server on 127.0.0.1 with a free port that records every request's bytes (headers and a body
// of its Content-Length) and plays one canned answer to each, or closes the connection instead.
class RawHttpPeer : public Http::ConnectionServer
{
public:
    RawHttpPeer();
    ~RawHttpPeer() override;

    std::string Endpoint() const;
    // The bytes written back to every following request; empty: close the connection unanswered.
    void SetAnswer(const std::string& bytes);
    std::vector<std::string> GetRequests();

private:
    // One connection, kept alive until the client closes it or an answer is refused.
    void Serve(int connection) override;

    std::string m_answer;
    std::vector<std::string> m_requests;
};

// A complete HTTP 200 answer carrying a SOAP 1.1 envelope around the body, in the service namespace.
std::string SoapAnswer(const std::string& body, const std::string& status = "200 OK");

// The service-control namespace URI of this build.
std::string ServiceNamespace();

} // namespace KorvaneTest
