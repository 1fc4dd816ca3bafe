#pragma once

#include "TcpTestSupport.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace KorvaneTest {

// What a fake proxy answers.
struct ProxyScript
{
    std::string answer = "HTTP/1.1 200 Connection established\r\nProxy-Agent: fake\r\n\r\n";
    bool opensTunnel = true;
    // The answer goes out one byte per write.
    bool trickles = false;
    // The proxy connects first and sends the answer with the target's first bytes behind it, in one write.
    bool carriesTargetsFirstBytes = false;
};

// An HTTP proxy on loopback for one client: it records the CONNECT request, sends the scripted answer
// and, when told to, connects to the requested 127.0.0.1 port and relays both ways.
class FakeHttpProxy
{
public:
    explicit FakeHttpProxy(ProxyScript script = ProxyScript());
    ~FakeHttpProxy();

    uint16_t Port() const { return m_listener.Port(); }
    // The request's bytes up to and with its empty line; waits up to ten seconds for them.
    std::string Request();

private:
    void Serve();

    const ProxyScript m_script;
    LoopbackListener m_listener;
    std::mutex m_mutex;
    std::string m_request;
    bool m_hasRequest = false;
    int m_client = -1;
    std::atomic<bool> m_isAccepted{false};
    std::thread m_thread;
};

} // namespace KorvaneTest
