#pragma once

// The module's plain C exports, which the core's modules factory binds by name.

#include <Korvane/EndpointAddress.h>
#include <Korvane/Filter.h>
#include <Korvane/Rules.h>
#include <Korvane/Mods/Inet/Export.h>

namespace Korvane {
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

// The filter "DestinationsSorter/Ping": keeps the rule's network destinations ordered by ping time.
KORMODINET_API Korvane::SharedPtr<Korvane::Filter> CreateDestinationPingFilter(Korvane::SharedPtr<Korvane::TunnelRule> rule,
                                                                            Korvane::SharedPtr<Korvane::RecursiveMutex> ruleMutex);

KORMODINET_API const char* GetKorvaneModuleName();
// Four decimal numbers separated by full stops.
KORMODINET_API const char* GetKorvaneModuleVersion();
}
