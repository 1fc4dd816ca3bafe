#pragma once

#include <string>

namespace Korvane {

// The common syntax of resource identifiers: a scheme of one or more characters other than ':' and '/',
// a colon, two or more slashes (all of them belong to the separator) and a non-empty rest.
bool SplitResourceIdentifier(const std::wstring& identifier, std::wstring& scheme, std::wstring& rest);

} // namespace Korvane
