/*
 * Wraps the loopback TCP calls and defines the byte layout of a Request. Setting up a socket
 * reports failure by an exception with the errno text, while SendAll and ReceiveAll return false,
 * so that callers can count or report a broken exchange themselves.
 */
#include "Sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace KorvaneLoad {

namespace {

sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Uses errno, so nothing that may change it should come between the failed call and this one.
[[noreturn]] void Fail(const std::string& what)
{
    throw SocketError(what + ": " + std::strerror(errno));
}

const char MAGIC[4] = {'K', 'L', 'D', '1'};

// Writes the lowest byte first on any machine: 258 in 4 bytes is 2, 1, 0, 0.
void Put(std::string& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
}

uint64_t Get(const char* data, int bytes)
{
    uint64_t value = 0;
    // Without the unsigned cast, a byte of 0x80 or more could be sign-extended and overwrite the
    // higher bytes.
    for (int i = 0; i < bytes; ++i)
        value |= uint64_t(static_cast<unsigned char>(data[i])) << (8 * i);
    return value;
}

} // namespace

SocketError::SocketError(const std::string& what) : std::runtime_error(what) {}

int Listen(int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        Fail("socket");
    // Lets a new run bind the port while old connections on it are still in TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address = Loopback(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
        Fail("bind to port " + std::to_string(port));
    if (::listen(fd, 4096) != 0)
        Fail("listen");
    // Asks for the bound address, since with port 0 the system made the choice.
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

int Connect(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        Fail("socket");
    const sockaddr_in address = Loopback(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        // Kept because close may overwrite errno before Fail reads it.
        const int error = errno;
        ::close(fd);
        errno = error;
        Fail("connect to port " + std::to_string(port));
    }
    // Small messages leave at once instead of waiting for earlier data to be acknowledged, which
    // would distort the latency figures.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    return fd;
}

void SetNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

bool SendAll(int fd, const void* data, std::size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t sent = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        // A send may take only part of the data, so the loop carries on with the remainder until
        // nothing is left.
        if (sent <= 0)
            return false;
        bytes += sent;
        size -= std::size_t(sent);
    }
    return true;
}

bool ReceiveAll(int fd, void* data, std::size_t size)
{
    char* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t received = ::recv(fd, bytes, size, 0);
        if (received < 0 && errno == EINTR)
            continue;
        // Zero means that the peer closed early; the buffer then holds only the part that arrived.
        if (received <= 0)
            return false;
        bytes += received;
        size -= std::size_t(received);
    }
    return true;
}

void RaiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        // Raising the soft limit up to the hard one needs no privileges. If it fails, the old
        // limit stays.
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

std::string Request::Encode() const
{
    // 4 bytes of magic, 4 of mode and three times 8 make the 32 of SIZE, which Decode reads at
    // offsets 0, 4, 8, 16 and 24.
    std::string out(MAGIC, sizeof(MAGIC));
    Put(out, mode, 4);
    Put(out, up, 8);
    Put(out, down, 8);
    Put(out, seed, 8);
    return out;
}

// `data` must hold SIZE bytes. A wrong magic leaves the fields as they were; an unknown mode is
// rejected only after they were filled.
bool Request::Decode(const char* data)
{
    if (std::memcmp(data, MAGIC, sizeof(MAGIC)) != 0)
        return false;
    mode = static_cast<uint32_t>(Get(data + 4, 4));
    up = Get(data + 8, 8);
    down = Get(data + 16, 8);
    seed = Get(data + 24, 8);
    return mode == TRANSFER || mode == ECHO;
}

} // namespace KorvaneLoad
