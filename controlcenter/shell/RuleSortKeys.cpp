/*
 * Builds a text or number per column for each rule and compares two rows by the chosen one. The
 * members of a side pass through a set before they are joined, so neither the order of endpoints
 * nor duplicates affect the key. Text compares by code unit, hence with regard to case.
 */
#include "RuleSortKeys.h"

#include "EndpointTexts.h"

#include <set>

namespace KorvaneShell {

namespace {

// The identifier after its first "^[^/:]+://".
std::wstring WithoutScheme(const std::wstring& identifier)
{
    const std::wstring::size_type separator = identifier.find(L"://");
    if (separator == std::wstring::npos || separator == 0 || identifier.find_first_of(L"/:") != separator)
        return identifier;
    return identifier.substr(separator + 3);
}

std::wstring Join(const std::set<std::wstring>& members)
{
    std::wstring key;
    for (const std::wstring& member : members) {
        if (!key.empty())
            key += L' ';
        key += member;
    }
    return key;
}

template <typename T>
int Compare(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

std::wstring GetRuleSortKey(const Korvane::Rule& rule, bool input)
{
    // Tunnel endpoints c, a, c give the key "B a c".
    std::set<std::wstring> members;
    if (const auto* tunnel = dynamic_cast<const Korvane::TunnelRule*>(&rule)) {
        members.insert(L"B");
        const Korvane::Collection<Korvane::RuleEndpoint>& endpoints =
            input ? tunnel->GetInputs() : tunnel->GetDestinations();
        for (uint32_t index = 0; index < endpoints.GetSize(); ++index)
            members.insert(WithoutScheme(GetShownIdentifier(endpoints[index], input).GetCStr()));
    } else if (const auto* service = dynamic_cast<const Korvane::ServiceRule*>(&rule)) {
        // The empty key puts service rules before tunnel rules when destinations sort ascending.
        if (!input)
            return std::wstring();
        members.insert(L"A");
        const Korvane::Collection<Korvane::ServiceRule::Service>& services = service->GetServices();
        for (uint32_t index = 0; index < services.GetSize(); ++index)
            members.insert(services[index].name.GetCStr());
    }
    return Join(members);
}

RuleSortKeys GetRuleSortKeys(const Korvane::Rule& rule, int stateSortValue)
{
    return RuleSortKeys{rule.GetName().GetCStr(), GetRuleSortKey(rule, true), GetRuleSortKey(rule, false),
                        stateSortValue};
}

int CompareRuleRows(const RuleSortKeys& a, const RuleSortKeys& b, int column, bool ascending)
{
    int order = 0;
    switch (column) {
    case 0:
        order = Compare(a.name, b.name);
        break;
    case 1:
        order = Compare(a.inputs, b.inputs);
        break;
    case 2:
        order = Compare(a.destinations, b.destinations);
        break;
    case 3:
        order = Compare(a.state, b.state);
        break;
    default:
        break;
    }
    // Negation leaves ties at 0, and an unknown column makes all rows equal in either direction.
    return ascending ? order : -order;
}

} // namespace KorvaneShell
