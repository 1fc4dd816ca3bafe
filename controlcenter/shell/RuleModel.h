#pragma once

#include "EditedRules.h"

#include <Korvane/RuleSet.h>

#include <memory>
#include <set>
#include <string>

// The edited rule model without a window: how the service's rules and the user's pending changes meet.
// Every operation that changes several things works on copies and replaces the originals at its end, so
// a rule that throws half-way leaves the model as it was.
namespace KorvaneShell {

bool IsTunnelRule(const Korvane::Rule& rule);
// A deep copy of its own kind (TunnelRule or ServiceRule).
std::unique_ptr<Korvane::Rule> CopyRule(const Korvane::Rule& rule);
RuleMap CopyRules(const RuleMap& rules);

// The rules after a refresh: the service's rules, except that a marked rule keeps the local copy (with the
// service's enabled flag) when the local one is of the same kind; marked rules the service did not send
// stay. Rules the service no longer has and that carry no mark are dropped. The marks do not change.
RuleMap MergeFetchedRules(const RuleMap& local, const ChangeMarks& marks, const Korvane::RuleSet& fetched);

// The name, or "<name> (2)", "(3)"... the first that no rule has (exact comparison, every rule counted).
std::wstring MakeUniqueName(const RuleMap& rules, const std::wstring& name);

// Restore (keepUuids): a known UUID is replaced and marked modified, an unknown one comes in under a unique
// name, marked added. Paste: every rule comes in as a copy under new UUIDs and a unique name, marked added.
// The number of rules in the set.
unsigned ImportRuleSet(RuleMap& rules, ChangeMarks& marks, const Korvane::RuleSet& set, bool keepUuids);

// The rules (all, or those of the UUIDs that are in the model) in UUID order.
Korvane::RuleSet CollectRules(const RuleMap& rules, const std::set<std::wstring>* uuids);

// What an apply sends, and the marks to put back for what does not reach the service.
struct ApplyPlan
{
    std::set<std::wstring> deletions;
    Korvane::RuleSet updates;
    ChangeMarks deletionMarks;
    ChangeMarks updateMarks;

    bool IsEmpty() const { return deletions.empty() && updates.GetSize() == 0; }
};

// Takes the marks (all, or those of the selection) out of the model into a plan.
ApplyPlan TakeChangesToApply(const RuleMap& rules, ChangeMarks& marks, const std::set<std::wstring>* selection);
// Puts back the marks of the half that failed; a mark set again meanwhile wins, and a rule that left the
// model gets none.
void KeepUnsentChanges(const RuleMap& rules, ChangeMarks& marks, const ApplyPlan& plan, bool deletionsSent,
                       bool updatesSent);

// Marks a deletion: rules without a mark are returned, to be deleted on the service at once; rules marked
// added lose the mark (the next refresh drops them); the others are marked deleted.
std::set<std::wstring> MarkForDeletion(ChangeMarks& marks, const std::set<std::wstring>& uuids);

// A new or edited rule that the service did not take: it goes into the model with the mark.
void KeepUnsentRule(RuleMap& rules, ChangeMarks& marks, const Korvane::Rule& rule, ChangeMark mark);

// Counts over the UUIDs: not marked deleted; with any mark; in the model and disabled (enabled), not
// marked added.
unsigned CountNotDeleted(const ChangeMarks& marks, const std::set<std::wstring>& uuids);
unsigned CountChanged(const ChangeMarks& marks, const std::set<std::wstring>& uuids);
unsigned CountWithEnabled(const RuleMap& rules, const ChangeMarks& marks, const std::set<std::wstring>& uuids,
                          bool enabled);

} // namespace KorvaneShell
