/*
 * Splits identifiers with a plain character scan and turns null addresses into exceptions.
 */
#include "model/ResourceIdentifier.h"

#include <Korvane/EndpointAddress.h>
#include <Korvane/Exceptions.h>

namespace Korvane {

const wchar_t kUnreadableIdentifierText[] = L"Could not deduce protocol for endpoint address from resource identifier.";

bool SplitResourceIdentifier(const std::wstring& identifier, std::wstring& scheme, std::wstring& rest)
{
    const std::wstring::size_type colon = identifier.find_first_of(L":/");
    if (colon == std::wstring::npos || colon == 0 || identifier[colon] != L':')
        return false;
    const std::wstring::size_type restStart = identifier.find_first_not_of(L'/', colon + 1);
    if (restStart == std::wstring::npos || restStart - colon - 1 < 2)
        return false;
    scheme = identifier.substr(0, colon);
    rest = identifier.substr(restStart);
    return true;
}

SharedPtr<const EndpointAddress> RequireAddress(SharedPtr<const EndpointAddress> address)
{
    if (address.IsEmpty())
        throw InvalidLinkException(kUnreadableIdentifierText);
    return address;
}

} // namespace Korvane
