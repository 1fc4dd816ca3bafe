#pragma once

// The network adapters as the endpoint editors offer them. Entry i of an adapter choice is record i of
// the dialog's own adapter list; the router mapping entry, when offered, comes after all of them.

#include "EditorSeams.h"

#include <Korvane/Endpoint.h>
#include <Korvane/Rules.h>

#include <string>
#include <vector>

namespace Korvane {
namespace Mods {
namespace Inet {
class InetEndpointAddress;
}
} // namespace Mods
} // namespace Korvane

namespace Editors {

extern const wchar_t kUpnpAdapterEntry[];
extern const wchar_t kAdapterNotFoundMessage[];
extern const wchar_t kInactiveAdapterMessage[];
// The endpoint dialog's own text for one endpoint.
extern const wchar_t kSelectedInactiveAdapterMessage[];

// The IP address, ": " and the name; the name alone when the address is empty or "*"; the address
// alone when the name is empty.
std::wstring AdapterEntryText(const NetworkAdapter& adapter);
// One entry per adapter in order, then the router mapping entry unless left out.
std::vector<std::wstring> AdapterChoiceTexts(const std::vector<NetworkAdapter>& adapters, bool withoutUpnp);

// The service's list with the two fixed records ("all" and "loopback") first when it lacks them, as
// it does when the service could not be asked.
std::vector<NetworkAdapter> DialogAdapterList(const std::vector<NetworkAdapter>& serviceAdapters);

// "all" and "loopback" match in any case; other ids exactly.
bool IsSameAdapterId(const std::wstring& left, const std::wstring& right);

// The entry to select for the adapter id (-1: leave the choice as it is, for an empty id or list). An
// id the list lacks is kept: a record for it ("<id> (not present)", no address) is appended to the
// dialog's list (its entry then goes in before the router mapping entry) and the error is logged. The
// router mapping entry is never the answer.
struct AdapterSelection
{
    int index = -1;
    bool appended = false;
};
AdapterSelection SelectAdapter(const std::wstring& id, std::vector<NetworkAdapter>& adapters, Messages& messages);

// The adapter of a network address, when it has one, is in the service's kept list with no address.
// The first hit logs the warning (the rule dialogs' text unless another is given).
bool IsAddressOnInactiveAdapter(const Korvane::Mods::Inet::InetEndpointAddress& address, Service& service,
                                Messages& messages, const wchar_t* warning = kInactiveAdapterMessage);
// Through each network address of the endpoint (combined, or read then write); other addresses, and
// identifiers no module can read, give false.
bool IsEndpointOnInactiveAdapter(const Korvane::Endpoint& endpoint, Service& service, Messages& messages,
                                 const wchar_t* warning = kInactiveAdapterMessage);
// At the first endpoint on an inactive adapter (so at most one warning).
bool CheckInactiveAdapters(Service& service, const Korvane::Collection<Korvane::RuleEndpoint>& endpoints,
                           Messages& messages);
// The inputs, then, only when none is, the destinations.
bool CheckInactiveAdapters(Service& service, const Korvane::TunnelRule& rule, Messages& messages);

} // namespace Editors
