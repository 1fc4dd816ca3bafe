#pragma once

// The module's plain C exports, which the core's modules factory binds by name.

#include <Korvane/EndpointAddress.h>
#include <Korvane/Filter.h>
#include <Korvane/Listener.h>
#include <Korvane/Rules.h>
#include <Korvane/Mods/Inet/Export.h>

namespace Korvane {
class Connection;
namespace Singletons {
class ServerPolicy;
}
} // namespace Korvane

extern "C" {

// Address factories: the identifier is the text after "tcp://" or "udp://"; parse failures pass unchanged.
// A module whose framework start failed at load time refuses with DllException.
KORMODINET_API Korvane::UniquePtr<Korvane::EndpointAddress>
CreateTcpEndpointAddress(const Korvane::Singletons::ServerPolicy* server, const Korvane::BasicString<wchar_t>& identifier);
KORMODINET_API Korvane::UniquePtr<Korvane::EndpointAddress>
CreateUdpEndpointAddress(const Korvane::Singletons::ServerPolicy* server, const Korvane::BasicString<wchar_t>& identifier);

// The listeners "Tunnel/Ftp/Active" (on the FTP server's side of a tunnel) and "Tunnel/Ftp/Passive" (on the
// client's side): rewrite "PORT " commands and "227 " answers to lead through temporary data rules. They
// throw LogicalException unless both connections' rule endpoints are combined TCP endpoints.
KORMODINET_API Korvane::SharedPtr<Korvane::PreListener>
CreateActiveFtpListener(Korvane::Singletons::ServerPolicy& server, const Korvane::RuleEndpoint::ListenerInfo& listener,
                        const Korvane::TunnelRule& rule, const Korvane::Connection& current,
                        const Korvane::Connection& opposite);
KORMODINET_API Korvane::SharedPtr<Korvane::PreListener>
CreatePassiveFtpListener(Korvane::Singletons::ServerPolicy& server, const Korvane::RuleEndpoint::ListenerInfo& listener,
                         const Korvane::TunnelRule& rule, const Korvane::Connection& current,
                         const Korvane::Connection& opposite);

// The filter "DestinationsSorter/Ping": keeps the rule's network destinations ordered by ping time.
KORMODINET_API Korvane::SharedPtr<Korvane::Filter> CreateDestinationPingFilter(Korvane::SharedPtr<Korvane::TunnelRule> rule,
                                                                            Korvane::SharedPtr<Korvane::RecursiveMutex> ruleMutex);

KORMODINET_API const char* GetKorvaneModuleName();
// Four decimal numbers separated by full stops.
KORMODINET_API const char* GetKorvaneModuleVersion();
}
