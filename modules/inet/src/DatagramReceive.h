#pragma once

#include <ace/INET_Addr.h>
#include <ace/SOCK_Dgram.h>

#include <cstddef>
#include <vector>

namespace Korvane {
namespace Mods {
namespace Inet {

enum class WaitingDatagram
{
    PRESENT,
    // Nothing is waiting after all.
    NONE,
    // The system reported that an earlier datagram's port was unreachable; the report is consumed.
    REFUSED
};

// The waiting datagram's full size and sender, leaving it on the socket.
// Throws ConnectionOpeningException "Failed to get incoming UDP data size: %1% (%2%)".
WaitingDatagram PeekDatagram(const ACE_SOCK_Dgram& socket, std::size_t& size, ACE_INET_Addr& sender);

// Takes the waiting datagram off the socket whole (an empty one too); false when the system reported an
// unreachable port instead. Throws ConnectionOpeningException (size failure as above, or "Failed to read
// incoming UDP data: %1% (%2%)").
bool ReadFromIncomingStream(const ACE_SOCK_Dgram& socket, std::vector<char>& datagram, ACE_INET_Addr& sender);

} // namespace Inet
} // namespace Mods
} // namespace Korvane
