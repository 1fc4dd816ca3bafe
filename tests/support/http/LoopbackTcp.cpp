/*
 * Wraps the POSIX socket calls that the test servers need, all bound to 127.0.0.1. A Listener
 * hands out client handles, which belong to the caller; ReadHead, SendAll and Relay then work on
 * such handles with blocking calls and never close them.
 */
#include "LoopbackTcp.h"

#include <cerrno>
#include <stdexcept>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace KorvaneTest {
namespace Http {

namespace {

sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

Listener::Listener() : m_handle(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    // Port 0 lets the system choose a free port; getsockname then overwrites address with the real
    // one, which is where m_port comes from.
    sockaddr_in address = Loopback(0);
    socklen_t size = sizeof(address);
    if (m_handle < 0 || ::bind(m_handle, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(m_handle, 64) != 0 || ::getsockname(m_handle, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("no loopback listener");
    m_port = ntohs(address.sin_port);
}

Listener::~Listener()
{
    ::close(m_handle);
}

// A signal only restarts the wait. Any other error, such as the one after Close, is returned as
// -1.
int Listener::Accept()
{
    for (;;) {
        const int client = ::accept4(m_handle, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0 || errno != EINTR)
            return client;
    }
}

// Shuts the socket down but leaves the descriptor open until the destructor, so its number cannot
// be reused while another thread is still in Accept.
void Listener::Close()
{
    ::shutdown(m_handle, SHUT_RDWR);
}

// The handle stays open on success, because closing it would free the port. Each call therefore
// holds one descriptor until the process exits.
uint16_t RefusingLoopbackPort()
{
    const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    socklen_t size = sizeof(address);
    if (handle < 0 || ::bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(handle, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("no refusing loopback port");
    return ntohs(address.sin_port);
}

int ConnectLoopback(uint16_t port)
{
    const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(port);
    if (::connect(handle, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(handle);
        return -1;
    }
    return handle;
}

bool SendAll(int handle, const std::string& data)
{
    std::size_t sent = 0;
    while (sent < data.size()) {
        // send may take only part of the data, so the loop goes on from sent. MSG_NOSIGNAL turns a
        // closed peer into an error instead of a SIGPIPE that would end the process.
        const ssize_t size = ::send(handle, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (size <= 0)
            return false;
        sent += static_cast<std::size_t>(size);
    }
    return true;
}

std::string ReadHead(int handle, std::string& rest)
{
    std::string head;
    char buffer[4096];
    for (;;) {
        // The whole head is searched after each read, so an end mark split over two reads is still
        // found. With 14 bytes before the mark, the head keeps 18 and the remainder goes to rest.
        const std::size_t end = head.find("\r\n\r\n");
        if (end != std::string::npos) {
            rest += head.substr(end + 4);
            head.resize(end + 4);
            return head;
        }
        const ssize_t size = ::recv(handle, buffer, sizeof(buffer), 0);
        if (size <= 0)
            return std::string();
        head.append(buffer, static_cast<std::size_t>(size));
    }
}

void Relay(int first, int second)
{
    pollfd events[2] = {{first, POLLIN, 0}, {second, POLLIN, 0}};
    char buffer[4096];
    for (;;) {
        // Thirty seconds without traffic on either side also end the relay.
        if (::poll(events, 2, 30000) <= 0)
            return;
        for (int index = 0; index < 2; ++index) {
            if (events[index].revents == 0)
                continue;
            const ssize_t size = ::recv(events[index].fd, buffer, sizeof(buffer), 0);
            // The size is checked first, as a negative one must not reach the string constructor.
            // The bytes go to the other socket, 1 - index.
            if (size <= 0 || !SendAll(events[1 - index].fd, std::string(buffer, static_cast<std::size_t>(size))))
                return;
        }
    }
}

} // namespace Http
} // namespace KorvaneTest
