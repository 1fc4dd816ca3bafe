#pragma once

#include <Korvane/Mods/Inet/Export.h>

#include <cstdint>
#include <list>
#include <string>

namespace Korvane {
namespace Mods {
namespace Inet {

// One hop of an HTTP proxy cascade.
struct KORMODINET_API Proxy
{
    // Host name or dotted IPv4 address; never "*".
    std::wstring host;
    // Never 0.
    uint16_t port = 0;
    // Empty: no authentication at this proxy.
    std::wstring user;
    std::wstring password;
};

inline bool operator==(const Proxy& left, const Proxy& right)
{
    return left.host == right.host && left.port == right.port && left.user == right.user &&
           left.password == right.password;
}

// In hop order: the first entry is the proxy connected to, each further one is reached through the one
// before it. Empty: a direct connection.
typedef std::list<Proxy> ProxyList;

} // namespace Inet
} // namespace Mods
} // namespace Korvane
