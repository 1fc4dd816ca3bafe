#pragma once

#include "ConnectionServer.h"

#include <string>
#include <vector>

namespace KorvaneTest {
namespace Http {

// An HTTP proxy on 127.0.0.1 for any number of clients. A CONNECT request gets the scripted answer and,
// when that is a 200, a tunnel to the requested 127.0.0.1 port; a request in absolute form is passed to
// its 127.0.0.1 port as it came, with the answer back, whatever the script says.
class ScriptedHttpProxy : public ConnectionServer
{
public:
    struct Seen
    {
        std::string requestLine;
        // The Proxy-Authorization value, empty without one.
        std::string authorization;
    };

    explicit ScriptedHttpProxy(std::string connectAnswer = "HTTP/1.1 200 Connection established\r\n\r\n");
    ~ScriptedHttpProxy() override;

    std::vector<Seen> Requests();
    // Whether that many requests arrived within the time.
    bool WaitForRequests(std::size_t count, int seconds = 10);

private:
    void Serve(int client) override;

    const std::string m_connectAnswer;
    std::vector<Seen> m_requests;
};

} // namespace Http
} // namespace KorvaneTest
