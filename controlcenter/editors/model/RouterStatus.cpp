/*
 * Looks up the router's external address through the service and words the notice about it.
 */
#include "RouterStatus.h"

#include <boost/format.hpp>

namespace Editors {

const wchar_t kNoRouterMessage[] = L"Could not find router with the UPnP support in the local network.";
const wchar_t kRouterMappingTitle[] = L"UPnP Router Port Mapping";

std::wstring ExternalAddressNotice(const std::wstring& address)
{
    return (boost::wformat(L"External IP address %1% will be used.") % address).str();
}

std::wstring RouterAddress::Get(Service& service, Messages* messages)
{
    const std::optional<std::wstring> kept = service.GetCachedUpnpStatus();
    // A kept address alone is not enough: each object's first call does a real lookup.
    if (m_asked && kept && !kept->empty())
        return *kept;
    // Set before the lookup, so a failed one counts as asked too; the next call then accepts a
    // nonempty kept address.
    m_asked = true;
    std::wstring externalAddress;
    std::wstring localAddress;
    if (!service.GetUpnpStatus(externalAddress, localAddress)) {
        if (messages != nullptr)
            messages->Warning(kNoRouterMessage);
        return std::wstring();
    }
    return service.GetCachedUpnpStatus().value_or(externalAddress);
}

} // namespace Editors
