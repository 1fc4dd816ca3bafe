#pragma once

// The tunnel rule dialog's decisions, free of the toolkit: the texts that name FTP servers in the FTP
// variant, the list buttons that follow a selection, the list operations on the working rule, the
// endpoint texts' service look-ups and what OK saves.

#include "EditorSeams.h"
#include "EndpointTexts.h"
#include "RouterStatus.h"
#include "SelectionMove.h"

#include <Korvane/Rules.h>

#include <cstddef>
#include <string>
#include <vector>

namespace Editors {

extern const wchar_t kNoInputsMessage[];
extern const wchar_t kNoDestinationsMessage[];
extern const wchar_t kRemoveEndpointsCaption[];

// The texts that differ between the two variants.
struct TunnelRuleTexts
{
    const wchar_t* newTitle;
    const wchar_t* editTitle;
    const wchar_t* helpTopic;
    const wchar_t* destinationBox;
    const wchar_t* listTooltip;
    const wchar_t* destinationUp;
    const wchar_t* destinationDown;
    const wchar_t* destinationEdit;
    const wchar_t* destinationAdd;
    const wchar_t* destinationRemove;
};
const TunnelRuleTexts& GetTunnelRuleTexts(bool isFtp);
std::wstring MakeTunnelRuleTitle(bool isNewRule, bool isFtp);
std::wstring RemoveEndpointsQuestion(bool isInput);

struct ListButtonStates
{
    bool edit = false;
    bool remove = false;
    bool up = false;
    bool down = false;
};
// Remove with any entry selected, Edit with exactly one; Up and Down (destinations only) while some
// entry is left unselected.
ListButtonStates GetListButtonStates(std::size_t selectedCount, std::size_t entryCount, bool isDestination);

// Removes the selected entries (ascending indexes) from a copy of that list, the last first, and puts
// the copy in when that changed the count. True when something was removed.
bool RemoveEndpoints(Korvane::TunnelRule& rule, bool isInput, const std::vector<std::size_t>& selection);
// Moves the selected destinations one place (MoveSelection) and puts the new order into the rule; the
// order as indexes into the old list, empty when nothing moved. The selection follows the entries.
std::vector<std::size_t> MoveDestinations(Korvane::TunnelRule& rule, std::vector<std::size_t>& selection,
                                          MoveDirection direction);

// The endpoint texts' service look-ups for one dialog: "all" is "*" and "loopback" "127.0.0.1" (any
// case, as the network module reads them); another adapter the address of the last record with its id
// in the kept adapter list, never refreshed. The router is asked once per dialog, or again while no
// address is kept, without a warning. What is not known shows as kUnknownAddress.
class ServiceTextResolver : public KorvaneShell::AddressTextResolver
{
public:
    explicit ServiceTextResolver(Service& service) : m_service(service) {}

    std::wstring GetAdapterAddress(const std::wstring& adapter) override;
    std::wstring GetUpnpExternalHost() override;

private:
    Service& m_service;
    RouterAddress m_router;
};

// OK on the copy of the working rule: the FTP variant gives every input its passive and every
// destination its active FTP listener (added where missing, so the others keep their order) and the
// other variant removes them; the sort option adds the ping sorter or removes every occurrence of it.
// Then at most one warning for an endpoint on an inactive adapter, which does not stop saving. True
// when a listener or filter list changed.
bool SaveTunnelRule(Korvane::TunnelRule& copy, bool isFtp, bool sortByPing, Service& service, Messages& messages);

} // namespace Editors
