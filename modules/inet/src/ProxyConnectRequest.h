#pragma once

#include <Korvane/Mods/Inet/Proxy.h>

#include <cstdint>
#include <string>

namespace Korvane {
namespace Mods {
namespace Inet {

// The HTTP/1.0 CONNECT request that asks the proxy for a tunnel to host:port, with the Basic credentials
// of that proxy when it has a user. It holds a password: never log it.
std::string FormatConnectRequest(const Proxy& receiver, const std::wstring& host, uint16_t port);

} // namespace Inet
} // namespace Mods
} // namespace Korvane
