/*
 * Makes IPv4 stream sockets for the tests with direct system calls and reports the port at either
 * end. LoopbackAddress fills in the address, in network byte order, that the listener and the
 * clients start from. A listener binds, listens and then reads its port back. Connected
 * descriptors pass to the caller, while the listener's own is closed by its destructor.
 */
#include "LoopbackSockets.h"

#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace KorvaneTest {

sockaddr_in LoopbackAddress(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

namespace {

// getsockname and getpeername share one signature, so the caller picks the end by passing one of
// them. A failed query, such as getpeername on an unconnected socket, throws.
uint16_t PortOf(int handle, int (*query)(int, sockaddr*, socklen_t*))
{
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    if (query(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("socket name");
    return ntohs(address.sin_port);
}

} // namespace

LoopbackListener::LoopbackListener(int backlog) : m_handle(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    const sockaddr_in address = LoopbackAddress(0);
    if (::bind(m_handle, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(m_handle, backlog) != 0)
        throw std::runtime_error("listen");
    // bind was given port 0, so the kernel's choice is known only by asking the bound socket.
    m_port = LocalPort(m_handle);
}

LoopbackListener::~LoopbackListener()
{
    ::close(m_handle);
}

int LoopbackListener::Accept()
{
    return ::accept4(m_handle, nullptr, nullptr, SOCK_CLOEXEC);
}

int ConnectToLoopback(uint16_t port)
{
    const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = LoopbackAddress(port);
    if (::connect(handle, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        throw std::runtime_error("connect");
    return handle;
}

int ConnectFrom(const char* source, const char* destination, uint16_t port)
{
    const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    sockaddr_in remote = LoopbackAddress(port);
    // The checks stop at the first failure. bind fixes the source IP before connect;
    // local.sin_port is still 0, so the kernel picks the source port.
    if (::inet_pton(AF_INET, source, &local.sin_addr) != 1 || ::inet_pton(AF_INET, destination, &remote.sin_addr) != 1 ||
        ::bind(handle, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0 ||
        ::connect(handle, reinterpret_cast<const sockaddr*>(&remote), sizeof(remote)) != 0) {
        ::close(handle);
        throw std::runtime_error("connect");
    }
    return handle;
}

uint16_t UnusedLoopbackPort()
{
    const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = LoopbackAddress(0);
    ::bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    // Read before close, because a closed descriptor no longer has a name to ask for.
    const uint16_t port = LocalPort(handle);
    ::close(handle);
    return port;
}

uint16_t LocalPort(int handle)
{
    return PortOf(handle, &::getsockname);
}

uint16_t RemotePort(int handle)
{
    return PortOf(handle, &::getpeername);
}

} // namespace KorvaneTest
