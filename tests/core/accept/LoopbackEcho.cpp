#include "LoopbackEcho.h"
#include "LoopbackSockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <list>

namespace KorvaneTest {

namespace {

int ListenOnLoopback(int& port)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = LoopbackAddress(0);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 64);
    // The bind asked for port 0, so the kernel picked a free one; getsockname overwrites the
    // address with that choice.
    socklen_t size = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
    return listener;
}

// False on a time-out and on a poll error alike. A hang-up also counts as readable, so the
// caller's next read is what reports the end.
bool IsReadable(int socket, int milliseconds)
{
    pollfd watched{socket, POLLIN, 0};
    return ::poll(&watched, 1, milliseconds) == 1;
}

} // namespace

// The listener's initializer also fills m_port, which is declared after it. A default initializer
// on m_port would run later and overwrite the port.
LoopbackEcho::LoopbackEcho() : m_listener(ListenOnLoopback(m_port))
{
    m_thread = std::thread([this] {
        std::list<std::thread> clients;
        while (!m_stopping) {
            if (!IsReadable(m_listener, 50))
                continue;
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0)
                continue;
            clients.emplace_back([this, client] {
                char buffer[4096];
                while (!m_stopping) {
                    if (!IsReadable(client, 50))
                        continue;
                    const ssize_t size = ::read(client, buffer, sizeof buffer);
                    // A short send ends the client just as an error does.
                    if (size <= 0 || ::send(client, buffer, size, MSG_NOSIGNAL) != size)
                        break;
                }
                ::close(client);
            });
        }
        // Threads of clients that have gone stay in the list until the server stops.
        for (std::thread& client : clients)
            client.join();
    });
}

LoopbackEcho::~LoopbackEcho()
{
    m_stopping = true;
    m_thread.join();
    ::close(m_listener);
}

// Bound but never listening, and kept so for the rest of the test program: connects are refused, and no
// other program can take the port meanwhile.
int UnusedPort()
{
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = LoopbackAddress(0);
    ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

int Connect(int port)
{
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = LoopbackAddress(port);
    if (::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(client);
        return -1;
    }
    return client;
}

std::string RoundTrip(int socket, const std::string& text)
{
    ::send(socket, text.data(), text.size(), MSG_NOSIGNAL);
    std::string received;
    char buffer[4096];
    // The five seconds apply to each wait, not to the whole exchange.
    while (received.size() < text.size() && IsReadable(socket, 5000)) {
        const ssize_t size = ::read(socket, buffer, sizeof buffer);
        if (size <= 0)
            break;
        received.append(buffer, size);
    }
    return received;
}

} // namespace KorvaneTest
