#pragma once

#include "LoopbackTcp.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace KorvaneTest {
namespace Http {

// A loopback server that serves each client on a thread of its own. A derived class calls Start at the
// end of its constructor and Stop first in its destructor, which wakes every pause and ends every socket.
class ConnectionServer
{
public:
    ConnectionServer() = default;
    virtual ~ConnectionServer() = default;
    ConnectionServer(const ConnectionServer&) = delete;
    ConnectionServer& operator=(const ConnectionServer&) = delete;

    uint16_t Port() const { return m_listener.Port(); }

protected:
    void Start();
    void Stop();
    // Runs on the client's thread; the client socket is closed afterwards.
    virtual void Serve(int client) = 0;
    // A further socket of a client's thread, shut down by Stop, closed by Close.
    void Track(int socket);
    void Close(int socket);
    // False when the server is stopping.
    bool Pause(int milliseconds);
    // Wakes the waits after the recorded state changed under m_mutex.
    void Changed() { m_changed.notify_all(); }
    template <typename Predicate>
    bool WaitFor(int seconds, Predicate predicate)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(seconds), predicate);
    }

    std::mutex m_mutex;

private:
    void AcceptClients();

    Listener m_listener;
    std::condition_variable m_changed;
    bool m_isStopping = false;
    std::vector<int> m_sockets;
    std::vector<std::thread> m_servers;
    std::thread m_acceptor;
};

} // namespace Http
} // namespace KorvaneTest
