/*
 * Reads one UDP datagram in two steps: a peek learns its length and sender, then a second receive
 * takes it into a buffer of that size. A pending unreachable-port report ends either step without
 * an exception, while other errors throw. An empty socket counts as an error too, so a read
 * belongs after the socket has been reported readable.
 */
#include "DatagramReceive.h"

#include <Korvane/Mods/Common/SystemErrorText.h>

#include <Korvane/Exceptions.h>

#include <cerrno>

#include <sys/socket.h>

namespace Korvane {
namespace Mods {
namespace Inet {

namespace {

bool IsNothingWaiting(int code)
{
    return code == EAGAIN || code == EWOULDBLOCK;
}

[[noreturn]] void ThrowReadFailure(int code)
{
    throw ConnectionOpeningException(
        Common::FormatSystemError(L"Failed to read incoming UDP data: %1% (%2%)", code).c_str());
}

} // namespace

WaitingDatagram PeekDatagram(const ACE_SOCK_Dgram& socket, std::size_t& size, ACE_INET_Addr& sender)
{
    // With MSG_TRUNC the call answers the datagram's true length, whatever the buffer holds.
    char probe;
    const ssize_t length = socket.recv(&probe, 0, sender, MSG_PEEK | MSG_TRUNC);
    if (length >= 0) {
        size = static_cast<std::size_t>(length);
        return WaitingDatagram::PRESENT;
    }
    // Saved before anything else runs, because later calls may overwrite errno.
    const int code = errno;
    if (IsNothingWaiting(code))
        return WaitingDatagram::NONE;
    if (code == ECONNREFUSED)
        return WaitingDatagram::REFUSED;
    throw ConnectionOpeningException(
        Common::FormatSystemError(L"Failed to get incoming UDP data size: %1% (%2%)", code).c_str());
}

bool ReadFromIncomingStream(const ACE_SOCK_Dgram& socket, std::vector<char>& datagram, ACE_INET_Addr& sender)
{
    std::size_t size = 0;
    switch (PeekDatagram(socket, size, sender)) {
    case WaitingDatagram::REFUSED:
        return false;
    case WaitingDatagram::NONE:
        // This never returns, so control cannot run on into the next case.
        ThrowReadFailure(EAGAIN);
    case WaitingDatagram::PRESENT:
        break;
    }
    datagram.resize(size);
    char probe;
    // An empty vector's data() may be null, so a zero-length datagram is received through the
    // probe; a 1200-byte one goes straight into the 1200 bytes just made.
    const ssize_t length = socket.recv(size == 0 ? &probe : datagram.data(), size, sender, 0);
    if (length >= 0) {
        datagram.resize(static_cast<std::size_t>(length));
        return true;
    }
    if (errno == ECONNREFUSED)
        return false;
    ThrowReadFailure(errno);
}

} // namespace Inet
} // namespace Mods
} // namespace Korvane
