#pragma once

#include "OwnedStream.h"

#include <ace/INET_Addr.h>
#include <ace/SOCK_Stream.h>

namespace Korvane {
namespace Mods {
namespace Inet {

// A blocking socket connected to the target within the time-out. An unspecified target (0.0.0.0) is
// refused: Linux would connect it to the local machine, which no destination means.
// Throws ConnectionOpeningException "Failed to open connection: %1% (%2%)".
OwnedStream<ACE_SOCK_Stream> ConnectTcpSocket(const ACE_INET_Addr& target, unsigned timeoutSeconds);

// Sets TCP_NODELAY on a connected socket; gives errno, 0 when done. A forwarder passes on the segments its
// peers chose: Nagle's algorithm on top would hold every message longer than one block back for the
// peer's delayed acknowledgement.
int DisableNagle(ACE_SOCK_Stream& stream);

} // namespace Inet
} // namespace Mods
} // namespace Korvane
