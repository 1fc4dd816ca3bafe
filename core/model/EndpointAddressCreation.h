#pragma once

#include <Korvane/EndpointAddress.h>
#include <Korvane/Pointers.h>
#include <Korvane/String.h>

namespace Korvane {

// Turns a full resource identifier (scheme "://" scheme-specific part) into an address object through
// the factory bound to its scheme. Throws InvalidLinkException for a malformed identifier or an unbound
// scheme; whatever the factory throws passes unchanged.
KORVANE_LOCAL UniquePtr<EndpointAddress> CreateEndpointAddress(const BasicString<wchar_t>& resourceIdentifier);

} // namespace Korvane
