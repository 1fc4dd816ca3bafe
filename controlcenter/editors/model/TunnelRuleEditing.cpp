/*
 * Supplies the texts, button states and list operations of the tunnel rule dialog, for both normal
 * and FTP rules. List operations build a changed endpoint list and set it on the rule only when
 * something really changed. SaveTunnelRule then brings the listeners and the ping sorter in line
 * with the dialog's choices and reports whether it had to alter the rule. The resolver turns
 * adapters and the router into address text, with a placeholder when no address is known.
 */
#include "TunnelRuleEditing.h"

#include "AdapterList.h"
#include "RuleListeners.h"

#include <boost/format.hpp>

namespace Editors {

const wchar_t kNoInputsMessage[] = L"Please, provide one or more input endpoints.";
const wchar_t kNoDestinationsMessage[] = L"Please, provide one or more destination endpoints.";
const wchar_t kRemoveEndpointsCaption[] = L"Endpoints removing";

namespace {

const wchar_t kNormalListTooltip[] =
    L"Korvane will listen to all network endpoints from the input list and redirect all incoming connections to "
    L"the first available endpoint from the destination list.";
const wchar_t kFtpListTooltip[] =
    L"Korvane will listen to all network endpoints from the input list and redirect all incoming connections to "
    L"the first available FTP server from the FTP server list.";

// The texts are matched to their fields by position, so a text added or moved here needs the same
// change in kFtpTexts.
const TunnelRuleTexts kNormalTexts{
    L"New tunnel rule",
    L"Edit tunnel rule",
    L"dialogs/rule-advanced",
    L"Destination list",
    kNormalListTooltip,
    L"Move selected endpoints up.",
    L"Move selected endpoints down.",
    L"Edit selected destintation endpoint.",
    L"Add new enpoint into the destination list.",
    L"Remove selected enpoints from the destination list.",
};

const TunnelRuleTexts kFtpTexts{
    L"New rule for FTP tunnel",
    L"Edit FTP tunnel rule",
    L"dialogs/ftp-tunnel-rule",
    L"FTP server list",
    kFtpListTooltip,
    L"Move selected FTP servers up.",
    L"Move selected FTP servers down.",
    L"Edit selected FTP server.",
    L"Add new FTP server into the list.",
    L"Remove selected FTP servers from the list.",
};

// True when a listener was missing anywhere.
bool AddMissingListener(const wchar_t* name, RuleEndpoints& endpoints)
{
    bool added = false;
    for (uint32_t index = 0; index < endpoints.GetSize(); ++index) {
        ListenerList& listeners = endpoints[index].GetPreListeners();
        // AddListener does not tell whether it added anything, so the list's growth shows it.
        const uint32_t before = listeners.GetSize();
        AddListener(name, listeners);
        added = added || listeners.GetSize() != before;
    }
    return added;
}

void RemoveFilter(Korvane::Collection<Korvane::BasicString<wchar_t>>& filters, const std::wstring& name)
{
    // Goes backwards so a removal does not shift unchecked entries, and removes duplicates too;
    // one left over would keep HasDestinationsPingSorter true.
    for (uint32_t index = filters.GetSize(); index > 0; --index) {
        if (filters[index - 1].GetCStr() == name)
            filters.Remove(index - 1);
    }
}

} // namespace

const TunnelRuleTexts& GetTunnelRuleTexts(bool isFtp)
{
    return isFtp ? kFtpTexts : kNormalTexts;
}

std::wstring MakeTunnelRuleTitle(bool isNewRule, bool isFtp)
{
    const TunnelRuleTexts& texts = GetTunnelRuleTexts(isFtp);
    return isNewRule ? texts.newTitle : texts.editTitle;
}

std::wstring RemoveEndpointsQuestion(bool isInput)
{
    return (boost::wformat(L"Do you realy want to remove selected %1% endpoints?") %
            (isInput ? L"input" : L"destination"))
        .str();
}

ListButtonStates GetListButtonStates(std::size_t selectedCount, std::size_t entryCount, bool isDestination)
{
    ListButtonStates states;
    states.remove = selectedCount > 0;
    states.edit = selectedCount == 1;
    // Moving needs at least one unselected entry to pass: 2 of 5 can move, 5 of 5 cannot. A
    // selection touching the end still enables the buttons; MoveSelection then returns an empty
    // order.
    states.up = states.down = isDestination && selectedCount > 0 && selectedCount < entryCount;
    return states;
}

bool RemoveEndpoints(Korvane::TunnelRule& rule, bool isInput, const std::vector<std::size_t>& selection)
{
    // A copy, so the rule is untouched until a setter below runs.
    RuleEndpoints endpoints = isInput ? rule.GetInputs() : rule.GetDestinations();
    const uint32_t before = endpoints.GetSize();
    // The selection must be ascending: taking the highest index first keeps the remaining ones
    // valid. For {1, 3}, entry 3 goes before entry 1. Indexes past the end are skipped, and if
    // nothing was removed the rule is not set again.
    for (auto index = selection.rbegin(); index != selection.rend(); ++index) {
        if (*index < endpoints.GetSize())
            endpoints.Remove(static_cast<uint32_t>(*index));
    }
    if (endpoints.GetSize() == before)
        return false;
    if (isInput)
        rule.SetInputs(endpoints);
    else
        rule.SetDestinations(endpoints);
    return true;
}

std::vector<std::size_t> MoveDestinations(Korvane::TunnelRule& rule, std::vector<std::size_t>& selection,
                                          MoveDirection direction)
{
    const RuleEndpoints& destinations = rule.GetDestinations();
    // Also updates the selection to the new places, so the caller can select the moved entries
    // again.
    const std::vector<std::size_t> order = MoveSelection(destinations.GetSize(), selection, direction);
    if (order.empty())
        return order;
    // Built as a separate list because the indexes in order refer to the old one, which has to
    // stay unchanged until the loop ends.
    RuleEndpoints moved(destinations.GetSize());
    for (const std::size_t index : order)
        moved.Append(destinations[static_cast<uint32_t>(index)]);
    rule.SetDestinations(moved);
    return order;
}

std::wstring ServiceTextResolver::GetAdapterAddress(const std::wstring& adapter)
{
    // These two ids stand for no single adapter record, so they are answered without asking the
    // service.
    if (IsSameAdapterId(adapter, L"all"))
        return L"*";
    if (IsSameAdapterId(adapter, L"loopback"))
        return L"127.0.0.1";
    std::wstring address;
    for (const NetworkAdapter& record : m_service.GetNetworkAdapters(false)) {
        // The loop does not stop at a match: if an id occurs twice, the last record decides, even
        // with an empty address.
        if (record.id == adapter)
            address = record.ipAddress;
    }
    return address.empty() ? std::wstring(KorvaneShell::kUnknownAddress) : address;
}

std::wstring ServiceTextResolver::GetUpnpExternalHost()
{
    // Without messages, a failed lookup raises no warning and shows only as the placeholder.
    const std::wstring address = m_router.Get(m_service, nullptr);
    return address.empty() ? std::wstring(KorvaneShell::kUnknownAddress) : address;
}

bool SaveTunnelRule(Korvane::TunnelRule& copy, bool isFtp, bool sortByPing, Service& service, Messages& messages)
{
    bool changed = false;
    if (isFtp) {
        // Every endpoint, not only when the marking changes: an endpoint added to an FTP rule needs its
        // listener too, or the FTP rewriting silently stops for it.
        changed = AddMissingListener(kFtpPassiveListener, copy.GetInputs());
        // The call stands left of || on purpose: with changed first, an added input listener would
        // short-circuit it and leave the destinations without theirs.
        changed = AddMissingListener(kFtpActiveListener, copy.GetDestinations()) || changed;
    } else if (IsFtpTunnel(copy)) {
        SetFtpTunnel(copy, false);
        changed = true;
    }
    // Acts only when the wish differs from the rule's state, so saving unchanged settings neither
    // appends a second sorter nor reports a change.
    if (sortByPing != HasDestinationsPingSorter(copy)) {
        if (sortByPing)
            copy.GetFilters().Append(kPingSorterFilter);
        else
            RemoveFilter(copy.GetFilters(), kPingSorterFilter);
        changed = true;
    }
    // Comes last, so it sees the rule as it will be kept; it has no influence on the returned
    // flag.
    CheckInactiveAdapters(service, copy, messages);
    return changed;
}

} // namespace Editors
