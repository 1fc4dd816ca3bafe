#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace KorvaneTest {

// A loopback TCP server that sends back whatever each client sends, one thread per client.
class LoopbackEcho
{
public:
    LoopbackEcho();
    ~LoopbackEcho();
    int Port() const { return m_port; }

private:
    int m_listener;
    int m_port;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

// A loopback port that refuses connections for the rest of the test program.
int UnusedPort();
// A connected client socket, or -1 when the port refuses.
int Connect(int port);
// Sends `text` and reads as many bytes back, within a few seconds; what arrived.
std::string RoundTrip(int socket, const std::string& text);

} // namespace KorvaneTest
