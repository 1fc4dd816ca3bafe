#pragma once

// The module's plain C exports, which the core's modules factory binds by name, and the router status
// for the service host.

#include <Korvane/EndpointAddress.h>
#include <Korvane/Mods/Upnp/Export.h>
#include <Korvane/Rules.h>
#include <Korvane/Service.h>
#include <Korvane/String.h>

namespace Korvane {
namespace Singletons {
class ServerPolicy;
}
} // namespace Korvane

extern "C" {

// Address factories: the identifier is the text after "upnp_tcp://" or "upnp_udp://"; parse failures
// pass unchanged. The server is kept for the certificates of secured inputs.
KORMODUPNP_API Korvane::UniquePtr<Korvane::EndpointAddress>
CreateUpnpTcpEndpointAddress(const Korvane::Singletons::ServerPolicy* server, const Korvane::BasicString<wchar_t>& identifier);
KORMODUPNP_API Korvane::UniquePtr<Korvane::EndpointAddress>
CreateUpnpUdpEndpointAddress(const Korvane::Singletons::ServerPolicy* server, const Korvane::BasicString<wchar_t>& identifier);

// The service "Upnpc". Construction failures pass unchanged; a module whose framework start failed at
// load time refuses with DllException.
KORMODUPNP_API Korvane::UniquePtr<Korvane::Service> CreateUpnpcService(Korvane::SharedPtr<const Korvane::ServiceRule> rule,
                                                                    const Korvane::ServiceRule::Service& service);

// Discovers the router once: true with its external address and this host's LAN address (narrow
// texts), false with the failure's text. Never throws. For a host that loads the module by file name.
KORMODUPNP_API bool GetUpnpRouterStatus(Korvane::BasicString<char>& externalAddress,
                                        Korvane::BasicString<char>& lanAddress,
                                        Korvane::BasicString<wchar_t>& failure);
}
