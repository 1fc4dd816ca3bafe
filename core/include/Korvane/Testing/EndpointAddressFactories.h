#pragma once

// Test hook only, not part of the module interface: modules are bound by the modules factory.

#include <Korvane/EndpointAddress.h>
#include <Korvane/Pointers.h>
#include <Korvane/String.h>

namespace Korvane {
namespace Singletons {
class ServerPolicy;
}

namespace Testing {

// The shape of a module's address factory: it receives the identifier without its scheme and slashes.
typedef UniquePtr<EndpointAddress> (*EndpointAddressFactory)(const Singletons::ServerPolicy* server,
                                                             const BasicString<wchar_t>& schemeSpecificPart);

// Binds a scheme (compared case-sensitively) to an in-process factory; a null factory unbinds it.
KORVANE_API void BindEndpointAddressFactory(const BasicString<wchar_t>& scheme, EndpointAddressFactory factory);

} // namespace Testing
} // namespace Korvane
