#pragma once

// The module's plain C export, which the core's modules factory binds to the scheme "serial".

#include <Korvane/EndpointAddress.h>
#include <Korvane/Mods/Serial/Export.h>

namespace Korvane {
namespace Singletons {
class ServerPolicy;
}
} // namespace Korvane

extern "C" {

// The identifier is the text after "serial://"; parse failures pass unchanged.
KORMODSERIAL_API Korvane::UniquePtr<Korvane::EndpointAddress>
CreateEndpointAddress(const Korvane::Singletons::ServerPolicy* server, const Korvane::BasicString<wchar_t>& identifier);
}
