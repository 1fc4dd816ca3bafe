/*
 * Supplies the adapter lists and texts for the editors and warns about endpoints bound to an
 * adapter without an IP address. DialogAdapterList completes the service's list,
 * AdapterChoiceTexts turns a list into texts in the same order, and SelectAdapter finds an
 * identifier in it. The inactive checks go from rule to endpoint collection to endpoint to single
 * address, and stop at the first hit. IsSameAdapterId is the one comparison of identifiers used
 * throughout.
 */
#include "AdapterList.h"

#include <Korvane/Exceptions.h>
#include <Korvane/Mods/Inet/InetEndpointAddress.h>

#include <algorithm>

namespace Editors {

const wchar_t kUpnpAdapterEntry[] = L"UPnP Router Port Mapping";
const wchar_t kAdapterNotFoundMessage[] =
    L"Could not find selected adapter. Current adapters has been set to \"Loopback\".";
const wchar_t kInactiveAdapterMessage[] =
    L"Some endpoints using inactive network adapter (IP address not assigned). If adapter still be inactive at rule "
    L"enabling - error will occur for this endpoint.";

const wchar_t kSelectedInactiveAdapterMessage[] =
    L"Selected inactive network adapter (IP address not assigned). If adapter still be inactive at rule enabling - "
    L"error will occur for this endpoint.";

namespace {

// Both identifiers must stay in lower case, because they are compared with folded text.
const wchar_t kAllAdapters[] = L"all";
const wchar_t kLoopbackAdapter[] = L"loopback";

// Folds only A to Z, so the result does not depend on the locale: "LoopBack" becomes "loopback",
// while other characters stay as they are.
std::wstring FoldAscii(const std::wstring& text)
{
    std::wstring folded(text);
    for (wchar_t& character : folded) {
        if (character >= L'A' && character <= L'Z')
            character = static_cast<wchar_t>(character - L'A' + L'a');
    }
    return folded;
}

bool IsFixedAdapterId(const std::wstring& folded)
{
    return folded == kAllAdapters || folded == kLoopbackAdapter;
}

bool HasAdapter(const std::vector<NetworkAdapter>& adapters, const std::wstring& id)
{
    return std::any_of(adapters.begin(), adapters.end(),
                       [&](const NetworkAdapter& adapter) { return IsSameAdapterId(adapter.id, id); });
}

// An empty pointer or an address of another kind fails the cast and counts as not inactive,
// without a warning.
bool IsNetworkSideOnInactiveAdapter(const Korvane::SharedPtr<const Korvane::EndpointAddress>& address,
                                    Service& service, Messages& messages, const wchar_t* warning)
{
    const auto* network = dynamic_cast<const Korvane::Mods::Inet::InetEndpointAddress*>(address.Get());
    return network != nullptr && IsAddressOnInactiveAdapter(*network, service, messages, warning);
}

} // namespace

std::wstring AdapterEntryText(const NetworkAdapter& adapter)
{
    if (adapter.ipAddress.empty() || adapter.ipAddress == L"*")
        return adapter.name;
    if (adapter.name.empty())
        return adapter.ipAddress;
    return adapter.ipAddress + L": " + adapter.name;
}

// Text i belongs to adapter i, and the UPnP entry comes after them: with three adapters it has
// index 3. If SelectAdapter then appends an adapter, that one gets index 3, so texts made earlier
// no longer match.
std::vector<std::wstring> AdapterChoiceTexts(const std::vector<NetworkAdapter>& adapters, bool withoutUpnp)
{
    std::vector<std::wstring> texts;
    for (const NetworkAdapter& adapter : adapters)
        texts.push_back(AdapterEntryText(adapter));
    if (!withoutUpnp)
        texts.push_back(kUpnpAdapterEntry);
    return texts;
}

// The fixed entries come first and are added only when the service does not list them itself. An
// empty service list gives All network adapters, then Loopback; a service entry "ALL" suppresses
// the first of these.
std::vector<NetworkAdapter> DialogAdapterList(const std::vector<NetworkAdapter>& serviceAdapters)
{
    std::vector<NetworkAdapter> adapters;
    if (!HasAdapter(serviceAdapters, kAllAdapters))
        adapters.push_back(NetworkAdapter{kAllAdapters, L"All network adapters", L"*"});
    if (!HasAdapter(serviceAdapters, kLoopbackAdapter))
        adapters.push_back(NetworkAdapter{kLoopbackAdapter, L"Loopback", L"127.0.0.1"});
    adapters.insert(adapters.end(), serviceAdapters.begin(), serviceAdapters.end());
    return adapters;
}

// Only the two fixed identifiers ignore case: "Loopback" equals "LOOPBACK", but "eth0" and "ETH0"
// differ. Testing the left side is enough, since the right must fold to the same text.
bool IsSameAdapterId(const std::wstring& left, const std::wstring& right)
{
    if (left == right)
        return true;
    const std::wstring folded = FoldAscii(left);
    return IsFixedAdapterId(folded) && folded == FoldAscii(right);
}

// May lengthen the caller's list. For an unknown identifier and two adapters, a third is appended,
// index 2 is returned and appended is set, which tells the caller that the list has grown.
AdapterSelection SelectAdapter(const std::wstring& id, std::vector<NetworkAdapter>& adapters, Messages& messages)
{
    AdapterSelection selection;
    // An empty identifier or an empty list gives the default selection, with no message and
    // nothing appended.
    if (id.empty() || adapters.empty())
        return selection;
    const auto found = std::find_if(adapters.begin(), adapters.end(),
                                    [&](const NetworkAdapter& adapter) { return IsSameAdapterId(adapter.id, id); });
    if (found != adapters.end()) {
        selection.index = static_cast<int>(found - adapters.begin());
        return selection;
    }
    messages.Error(kAdapterNotFoundMessage);
    // The entry keeps the identifier that was searched for, so another call with the same list
    // finds it and reports no second error.
    adapters.push_back(NetworkAdapter{id, id + L" (not present)", std::wstring()});
    selection.index = static_cast<int>(adapters.size() - 1);
    selection.appended = true;
    return selection;
}

// Asks the service for its adapters on each call that has an identifier. An adapter missing from
// that list is not inactive: only a listed one with an empty IP address gives the warning.
bool IsAddressOnInactiveAdapter(const Korvane::Mods::Inet::InetEndpointAddress& address, Service& service,
                                Messages& messages, const wchar_t* warning)
{
    const std::wstring& id = address.GetAdapter();
    if (id.empty())
        return false;
    for (const NetworkAdapter& adapter : service.GetNetworkAdapters(false)) {
        if (IsSameAdapterId(adapter.id, id) && adapter.ipAddress.empty()) {
            messages.Warning(warning);
            return true;
        }
    }
    return false;
}

bool IsEndpointOnInactiveAdapter(const Korvane::Endpoint& endpoint, Service& service, Messages& messages,
                                 const wchar_t* warning)
{
    // The address objects are made through the modules factory, which throws for identifiers it cannot
    // read; such an endpoint is no network endpoint to warn about.
    try {
        if (endpoint.IsCombined())
            return IsNetworkSideOnInactiveAdapter(endpoint.GetCombinedAddress(), service, messages, warning);
        // The write address is examined only if the read address gave no hit, so an endpoint with
        // both on inactive adapters warns once.
        return IsNetworkSideOnInactiveAdapter(endpoint.GetReadAddress(), service, messages, warning) ||
               IsNetworkSideOnInactiveAdapter(endpoint.GetWriteAddress(), service, messages, warning);
    } catch (const Korvane::LocalException&) {
        return false;
    }
}

// Returns at the first hit, so a collection gives at most one warning however many endpoints are
// affected. An empty collection gives false.
bool CheckInactiveAdapters(Service& service, const Korvane::Collection<Korvane::RuleEndpoint>& endpoints,
                           Messages& messages)
{
    for (unsigned int index = 0; index < endpoints.GetSize(); ++index) {
        if (IsEndpointOnInactiveAdapter(endpoints[index], service, messages))
            return true;
    }
    return false;
}

// Destinations are examined only when no input was hit, which keeps it to one warning for the
// whole rule.
bool CheckInactiveAdapters(Service& service, const Korvane::TunnelRule& rule, Messages& messages)
{
    return CheckInactiveAdapters(service, rule.GetInputs(), messages) ||
           CheckInactiveAdapters(service, rule.GetDestinations(), messages);
}

} // namespace Editors
