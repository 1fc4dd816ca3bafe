/*
 * Replaces the editors' settings store and service with prepared values that tests set through
 * public fields. Reading a missing key gives the caller's fallback and leaves no entry behind,
 * while each write stores the value and adds its key to one list shared by both kinds of setting.
 */
#include "EditorFakes.h"

#include <Korvane/Endpoint.h>

namespace KorvaneTest {

bool MemorySettings::ReadBool(const std::string& key, bool fallback) const
{
    const auto found = bools.find(key);
    return found == bools.end() ? fallback : found->second;
}

void MemorySettings::WriteBool(const std::string& key, bool value)
{
    bools[key] = value;
    written.push_back(key);
}

std::wstring MemorySettings::ReadText(const std::string& key, const std::wstring& fallback) const
{
    const auto found = texts.find(key);
    return found == texts.end() ? fallback : found->second;
}

void MemorySettings::WriteText(const std::string& key, const std::wstring& value)
{
    texts[key] = value;
    written.push_back(key);
}

std::vector<Editors::NetworkAdapter> FakeEditorService::GetNetworkAdapters(bool refresh)
{
    ++adapterRequests;
    // A refreshing request counts in both counters, so the plain ones are the difference.
    if (refresh)
        ++refreshedAdapterRequests;
    return adapters;
}

bool FakeEditorService::GetUpnpStatus(std::wstring& external, std::wstring& local)
{
    ++upnpRequests;
    if (routerFound) {
        external = externalAddress;
        local = localAddress;
    }
    // Without a router the cache holds an empty string, not an empty optional, so a query that
    // found nothing differs from one never made. The caller's two strings stay untouched in that
    // case.
    cachedExternalAddress = routerFound ? externalAddress : std::wstring();
    return routerFound;
}

std::vector<Editors::NetworkAdapter> TypicalAdapters()
{
    return {
        {L"all", L"All network adapters", L"*"},
        {L"loopback", L"Loopback", L"127.0.0.1"},
        {L"eth0", L"eth0", L"192.168.2.24"},
        {L"wlan0", L"wlan0", L""},
    };
}

std::wstring ModulesRefusal(const std::wstring& identifier)
{
    try {
        // Built only to provoke the exception, so the combined address is dropped. Exceptions of
        // other types pass through to the test.
        Korvane::Endpoint(Korvane::BasicString<wchar_t>(identifier.c_str()), false).GetCombinedAddress();
    } catch (const Korvane::LocalException& error) {
        return error.GetWhat();
    }
    return L"";
}

} // namespace KorvaneTest
