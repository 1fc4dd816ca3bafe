#pragma once

#include <Korvane/Mods/Inet/Proxy.h>
#include <Korvane/ResourceIdentifierParameters.h>

#include <string>

namespace Korvane {
namespace Mods {
namespace Inet {

// One "proxy" value: "http://" [user [":" password] "@"] host ":" port, user and password URL-encoded.
Proxy ParseProxyParameter(const Helpers::ParameterRange& value);
// The parameter "proxy=..." that reads back as the same proxy.
std::wstring FormatProxyParameter(const Proxy& proxy);

} // namespace Inet
} // namespace Mods
} // namespace Korvane
