#pragma once

#include <Korvane/Mods/Inet/Proxy.h>

#include <string>

namespace Korvane {
namespace Mods {
namespace Routeseek {

// The relay service's answer to a proxy request: a status number at the very start, then, for status 0,
// one "host:port" relay proxy per line.
struct ServiceAnswer
{
    // Without leading digits: 201 for an endpoint with own proxies, else 200; too large a number: 200.
    int status = 200;
    // Status 0: the usable lines in their order; lines without a host (blanks and control characters
    // refused) or without a port 1-65535 are skipped.
    Inet::ProxyList proxies;
    // The rest of the answer after the status digits, cleaned.
    std::wstring text;
};

// The body is read as UTF-8. Logs the status and each proxy line found or skipped at Debug.
ServiceAnswer ReadServiceAnswer(const std::string& body, bool hasOwnProxies);

} // namespace Routeseek
} // namespace Mods
} // namespace Korvane
