#pragma once

// The one plain C export of a module that makes a single kind of address; the core's modules factory
// binds it to the module's scheme.

#include <Korvane/EndpointAddress.h>

namespace Korvane {
namespace Singletons {
class ServerPolicy;
}
} // namespace Korvane

extern "C" {

// The identifier is the text after the scheme and its slashes. Throws InvalidLinkException for one the
// module cannot parse, DllException when the module did not start.
__attribute__((visibility("default"))) Korvane::UniquePtr<Korvane::EndpointAddress>
CreateEndpointAddress(const Korvane::Singletons::ServerPolicy* server, const Korvane::BasicString<wchar_t>& identifier);
}
