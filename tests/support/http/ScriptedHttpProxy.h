#pragma once

#include "LoopbackTcp.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace KorvaneTest {
namespace Http {

// An HTTP proxy on 127.0.0.1 for any number of clients. A CONNECT request gets the scripted answer and,
// when that is a 200, a tunnel to the requested 127.0.0.1 port; a request in absolute form is passed to
// its 127.0.0.1 port as it came, with the answer back, whatever the script says.
class ScriptedHttpProxy
{
public:
    struct Seen
    {
        std::string requestLine;
        // The Proxy-Authorization value, empty without one.
        std::string authorization;
    };

    explicit ScriptedHttpProxy(std::string connectAnswer = "HTTP/1.1 200 Connection established\r\n\r\n");
    ~ScriptedHttpProxy();
    ScriptedHttpProxy(const ScriptedHttpProxy&) = delete;
    ScriptedHttpProxy& operator=(const ScriptedHttpProxy&) = delete;

    uint16_t Port() const { return m_listener.Port(); }
    std::vector<Seen> Requests();
    // Whether that many requests arrived within the time.
    bool WaitForRequests(std::size_t count, int seconds = 10);

private:
    void AcceptClients();
    void Serve(int client);

    const std::string m_connectAnswer;
    Listener m_listener;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_isStopping = false;
    std::vector<Seen> m_requests;
    std::vector<int> m_sockets;
    std::vector<std::thread> m_servers;
    std::thread m_acceptor;
};

} // namespace Http
} // namespace KorvaneTest
