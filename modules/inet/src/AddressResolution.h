#pragma once

#include <ace/INET_Addr.h>

#include <cstdint>
#include <string>

namespace Korvane {
namespace Mods {
namespace Inet {

// The IPv4 socket address an address stands for: the adapter selector decides the IP, the host names it.
// Throws InvalidLinkException when they contradict each other or the adapter is unknown or inactive.
// A name that does not resolve gives 0.0.0.0 with port 0: whoever opens it fails then.
ACE_INET_Addr ResolveInetAddress(const std::wstring& adapter, const std::wstring& host, uint16_t port);

// The host by name (IPv4 only; a dotted address is taken as it is). False when it does not resolve.
bool ResolveHostName(const std::wstring& host, uint16_t port, ACE_INET_Addr& address);

} // namespace Inet
} // namespace Mods
} // namespace Korvane
