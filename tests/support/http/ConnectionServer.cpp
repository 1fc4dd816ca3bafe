/*
 * Accepts clients on one thread and serves each on a thread of its own, with Serve supplied by the
 * derived class. m_mutex guards the stop flag and the list of open sockets, through which Stop
 * wakes threads blocked on one. A derived class must call Stop before its own members go.
 */
#include "ConnectionServer.h"

#include <algorithm>

#include <sys/socket.h>
#include <unistd.h>

namespace KorvaneTest {
namespace Http {

void ConnectionServer::Start()
{
    m_acceptor = std::thread([this] { AcceptClients(); });
}

void ConnectionServer::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_isStopping = true;
        for (int socket : m_sockets)
            ::shutdown(socket, SHUT_RDWR);
    }
    m_changed.notify_all();
    m_listener.Close();
    // The acceptor alone adds to m_servers, so once it has ended the list can be walked without
    // the lock, which Close still needs.
    m_acceptor.join();
    for (std::thread& server : m_servers)
        server.join();
}

void ConnectionServer::Track(int socket)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sockets.push_back(socket);
    if (m_isStopping)
        ::shutdown(socket, SHUT_RDWR);
}

void ConnectionServer::Close(int socket)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Taken off the list before closing, as the system may reuse the number and Stop would then
    // shut down a stranger's socket.
    m_sockets.erase(std::remove(m_sockets.begin(), m_sockets.end(), socket), m_sockets.end());
    ::close(socket);
}

bool ConnectionServer::Pause(int milliseconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return !m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_isStopping; });
}

void ConnectionServer::AcceptClients()
{
    for (;;) {
        const int client = m_listener.Accept();
        std::lock_guard<std::mutex> lock(m_mutex);
        if (client < 0 || m_isStopping) {
            if (client >= 0)
                ::close(client);
            return;
        }
        m_sockets.push_back(client);
        m_servers.emplace_back([this, client] {
            Serve(client);
            Close(client);
        });
    }
}

} // namespace Http
} // namespace KorvaneTest
