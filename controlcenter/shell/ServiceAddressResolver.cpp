/*
 * Turns adapter names and the UPnP external host into address texts, with kUnknownAddress where
 * none is found. Both lookups query the service only while it is connected.
 */
#include "ServiceAddressResolver.h"

#include <ServiceAdapter.h>

#include <wx/string.h>

#include <vector>

namespace KorvaneShell {

ServiceAddressResolver::ServiceAddressResolver(ServiceAdapter& adapter) : m_adapter(adapter)
{
}

std::wstring ServiceAddressResolver::GetAdapterAddress(const std::wstring& adapter)
{
    const wxString name(adapter);
    // The two fixed names ignore case and need no connection, so they are answered before the
    // adapter is asked.
    if (name.IsSameAs("all", false))
        return L"*";
    if (name.IsSameAs("loopback", false))
        return L"127.0.0.1";
    if (!m_adapter.IsConnected())
        return kUnknownAddress;
    std::vector<kors__NetworkAdapterInfo> adapters;
    m_adapter.GetNetworkAdapters(false, adapters);
    // Adapter ids are compared as UTF-8 and, unlike the names above, with regard to case.
    const std::string id = name.utf8_string();
    for (const kors__NetworkAdapterInfo& info : adapters)
        if (info.id == id)
            return info.ipAddress.empty() ? kUnknownAddress : wxString::FromUTF8(info.ipAddress).ToStdWstring();
    return kUnknownAddress;
}

std::wstring ServiceAddressResolver::GetUpnpExternalHost()
{
    std::optional<std::wstring> host = m_adapter.GetCachedUpnpStatus();
    if (!host && m_adapter.IsConnected()) {
        std::wstring external;
        std::wstring local;
        m_adapter.GetUpnpStatus(external, local);
        // The result is read back from the cache, not from the out parameters; a cache still
        // without a value ends as unknown.
        host = m_adapter.GetCachedUpnpStatus();
    }
    return host && !host->empty() ? *host : std::wstring(kUnknownAddress);
}

} // namespace KorvaneShell
