#pragma once

#include <Korvane/Rules.h>

#include <string>

namespace KorvaneShell {

// What the rule list sorts a row by, one key per column.
struct RuleSortKeys
{
    std::wstring name;
    std::wstring inputs;
    std::wstring destinations;
    int state;
};

// Inputs (input true) or destinations key: for a tunnel rule the marker "B" and the shown side's
// identifiers without their "scheme://" part, for a service rule's inputs the marker "A" and its service
// names, for its destinations the empty text; the distinct members in code-unit order, joined by blanks.
// So service rules sort apart from tunnel rules, and rules with equal endpoints together.
std::wstring GetRuleSortKey(const Korvane::Rule& rule, bool input);
RuleSortKeys GetRuleSortKeys(const Korvane::Rule& rule, int stateSortValue);

// -1, 0 or 1 for a before, equal to or after b by that column's key (0-3), ascending or reversed.
int CompareRuleRows(const RuleSortKeys& a, const RuleSortKeys& b, int column, bool ascending);

} // namespace KorvaneShell
