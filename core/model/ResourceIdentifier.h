#pragma once

#include <Korvane/Pointers.h>

#include <string>

namespace Korvane {

class EndpointAddress;

// The common syntax of resource identifiers: a scheme of one or more characters other than ':' and '/',
// a colon, two or more slashes (all of them belong to the separator) and a non-empty rest.
bool SplitResourceIdentifier(const std::wstring& identifier, std::wstring& scheme, std::wstring& rest);

// What an identifier that no module can read gives, an empty one included.
extern const wchar_t kUnreadableIdentifierText[];

// The address an endpoint side gave. A side without one (its identifier was empty) is refused with
// InvalidLinkException and the unreadable-identifier text, so that no null address reaches the engine.
SharedPtr<const EndpointAddress> RequireAddress(SharedPtr<const EndpointAddress> address);

} // namespace Korvane
