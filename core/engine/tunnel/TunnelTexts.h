#pragma once

#include "foundation/Text.h"

#include <Korvane/EndpointAddress.h>
#include <Korvane/Log.h>
#include <Korvane/ResourceIdentifierRedaction.h>

#include <boost/format.hpp>

#include <string>

namespace Korvane {

// A resource identifier as tunnel records show it: without proxy passwords.
inline std::wstring RedactedIdentifier(const BasicString<wchar_t>& identifier)
{
    return Helpers::RedactProxyPasswords(identifier.GetCStr());
}

inline std::string DescribeAddress(const EndpointAddress& address)
{
    return Ansi(RedactedIdentifier(address.GetResourceIdentifier()).c_str());
}

} // namespace Korvane
