/*
 * Brings the service's rules together with the user's pending edits, held in two maps keyed by
 * UUID: the rules and their change marks. A refresh goes through MergeFetchedRules; an apply takes
 * marks out with TakeChangesToApply and returns those that did not get through with
 * KeepUnsentChanges. Rules are held by base pointer, so copying, merging and collecting find the
 * concrete kind by dynamic_cast.
 */
#include "RuleModel.h"

#include <boost/format.hpp>

namespace KorvaneShell {

namespace {

std::wstring UuidOf(const Korvane::Rule& rule)
{
    return rule.GetUuid().GetCStr();
}

bool HasName(const RuleMap& rules, const std::wstring& name)
{
    for (const auto& entry : rules)
        if (name == entry.second->GetName().GetCStr())
            return true;
    return false;
}

bool IsMarked(const ChangeMarks& marks, const std::wstring& uuid, int mark)
{
    const auto found = marks.find(uuid);
    return found != marks.end() && found->second == mark;
}

// One fetched rule into the new map, by the rules above.
template <typename FetchedRule>
void MergeOne(const RuleMap& local, ChangeMarks& unmatched, const FetchedRule& fetched, RuleMap& merged)
{
    const std::wstring uuid = UuidOf(fetched);
    // The erase is both test and bookkeeping: 0 means no mark, so the service's rule is taken as
    // it is. Otherwise the mark is struck off, and what is left in unmatched after all rules are
    // the marked ones the service did not send.
    if (unmatched.erase(uuid) == 0) {
        merged[uuid] = std::make_unique<FetchedRule>(fetched);
        return;
    }
    const auto old = local.find(uuid);
    // Null when the mark has no local rule or the local one is of the other kind; either way there
    // is no edit to carry over and the fetched rule is used.
    const FetchedRule* kept = old != local.end() ? dynamic_cast<const FetchedRule*>(old->second.get()) : nullptr;
    if (kept == nullptr) {
        merged[uuid] = std::make_unique<FetchedRule>(fetched);
        return;
    }
    auto copy = std::make_unique<FetchedRule>(*kept);
    copy->Enable(fetched.IsEnabled());
    merged[uuid] = std::move(copy);
}

template <typename SetRule>
void ImportOne(RuleMap& rules, ChangeMarks& marks, const SetRule& rule, bool keepUuids)
{
    std::unique_ptr<SetRule> copy(keepUuids ? new SetRule(rule) : new SetRule(rule.MakeCopy()));
    const std::wstring uuid = UuidOf(*copy);
    const auto known = rules.find(uuid);
    // A replaced rule keeps its imported name even if another rule has the same one; only rules
    // that come in as new are renamed.
    if (keepUuids && known != rules.end()) {
        known->second = std::move(copy);
        marks[uuid] = CHANGE_MODIFIED;
        return;
    }
    // The name is chosen before the copy enters the map. Afterwards HasName would find the copy
    // itself, and a lone "Web" would become "Web (2)".
    copy->SetName(MakeUniqueName(rules, copy->GetName().GetCStr()).c_str());
    rules[uuid] = std::move(copy);
    marks[uuid] = CHANGE_ADDED;
}

// The set takes each kind through its own overload, so the concrete type is needed; a rule of
// neither kind is left out.
void Append(Korvane::RuleSet& set, const Korvane::Rule& rule)
{
    if (const auto* tunnel = dynamic_cast<const Korvane::TunnelRule*>(&rule))
        set.Append(*tunnel);
    else if (const auto* service = dynamic_cast<const Korvane::ServiceRule*>(&rule))
        set.Append(*service);
}

void PutBack(const RuleMap& rules, ChangeMarks& marks, const ChangeMarks& taken)
{
    for (const auto& mark : taken)
        if (rules.count(mark.first) != 0)
            marks.insert(mark);
}

} // namespace

bool IsTunnelRule(const Korvane::Rule& rule)
{
    return dynamic_cast<const Korvane::TunnelRule*>(&rule) != nullptr;
}

// The concrete kinds are tried first, because copying through the base class would slice off what
// the derived rule adds.
std::unique_ptr<Korvane::Rule> CopyRule(const Korvane::Rule& rule)
{
    if (const auto* tunnel = dynamic_cast<const Korvane::TunnelRule*>(&rule))
        return std::make_unique<Korvane::TunnelRule>(*tunnel);
    if (const auto* service = dynamic_cast<const Korvane::ServiceRule*>(&rule))
        return std::make_unique<Korvane::ServiceRule>(*service);
    return std::make_unique<Korvane::Rule>(rule);
}

RuleMap CopyRules(const RuleMap& rules)
{
    RuleMap copy;
    for (const auto& entry : rules)
        copy[entry.first] = CopyRule(*entry.second);
    return copy;
}

RuleMap MergeFetchedRules(const RuleMap& local, const ChangeMarks& marks, const Korvane::RuleSet& fetched)
{
    // A working copy for MergeOne to strike marks from; the caller's marks stay untouched.
    ChangeMarks unmatched = marks;
    RuleMap merged;
    const Korvane::ServiceRuleSet& services = fetched.GetServices();
    for (uint32_t i = 0; i < services.GetSize(); ++i)
        MergeOne(local, unmatched, services[i], merged);
    const Korvane::TunnelRuleSet& tunnels = fetched.GetTunnels();
    for (uint32_t i = 0; i < tunnels.GetSize(); ++i)
        MergeOne(local, unmatched, tunnels[i], merged);
    // Typically a rule added here and not yet sent. A mark without a local rule adds nothing.
    for (const auto& mark : unmatched) {
        const auto old = local.find(mark.first);
        if (old != local.end())
            merged[mark.first] = CopyRule(*old->second);
    }
    return merged;
}

std::wstring MakeUniqueName(const RuleMap& rules, const std::wstring& name)
{
    if (!HasName(rules, name))
        return name;
    // With "Web" and "Web (2)" present, "Web" gives "Web (3)". An existing suffix is not parsed,
    // so "Web (2)" gives "Web (2) (2)".
    for (unsigned number = 2;; ++number) {
        const std::wstring candidate = (boost::wformat(L"%1% (%2%)") % name % number).str();
        if (!HasName(rules, candidate))
            return candidate;
    }
}

unsigned ImportRuleSet(RuleMap& rules, ChangeMarks& marks, const Korvane::RuleSet& set, bool keepUuids)
{
    if (set.GetSize() == 0)
        return 0;
    // Each import sees the ones before it in the working map, so two rules of the same name within
    // one set also end up with different names.
    RuleMap workingRules = CopyRules(rules);
    ChangeMarks workingMarks = marks;
    const Korvane::ServiceRuleSet& services = set.GetServices();
    for (uint32_t i = 0; i < services.GetSize(); ++i)
        ImportOne(workingRules, workingMarks, services[i], keepUuids);
    const Korvane::TunnelRuleSet& tunnels = set.GetTunnels();
    for (uint32_t i = 0; i < tunnels.GetSize(); ++i)
        ImportOne(workingRules, workingMarks, tunnels[i], keepUuids);
    rules.swap(workingRules);
    marks.swap(workingMarks);
    return set.GetSize();
}

Korvane::RuleSet CollectRules(const RuleMap& rules, const std::set<std::wstring>* uuids)
{
    Korvane::RuleSet set;
    // A null pointer takes every rule, an empty set takes none.
    for (const auto& entry : rules)
        if (uuids == nullptr || uuids->count(entry.first) != 0)
            Append(set, *entry.second);
    return set;
}

ApplyPlan TakeChangesToApply(const RuleMap& rules, ChangeMarks& marks, const std::set<std::wstring>* selection)
{
    ApplyPlan plan;
    ChangeMarks remaining;
    // With A modified, B deleted and C added, and A and B selected, A goes to the updates, B to
    // the deletions, and C stays in the model's marks.
    for (const auto& mark : marks) {
        if (selection != nullptr && selection->count(mark.first) == 0) {
            remaining.insert(mark);
            continue;
        }
        // A deletion needs only the UUID, so it is planned even when the rule is no longer in the
        // map.
        if (mark.second == CHANGE_DELETED) {
            plan.deletions.insert(mark.first);
            plan.deletionMarks.insert(mark);
            continue;
        }
        const auto rule = rules.find(mark.first);
        // Without a rule there is nothing to send; the mark enters neither the plan nor remaining
        // and so disappears.
        if (rule == rules.end())
            continue;
        Append(plan.updates, *rule->second);
        plan.updateMarks.insert(mark);
    }
    marks.swap(remaining);
    return plan;
}

void KeepUnsentChanges(const RuleMap& rules, ChangeMarks& marks, const ApplyPlan& plan, bool deletionsSent,
                       bool updatesSent)
{
    if (!deletionsSent)
        PutBack(rules, marks, plan.deletionMarks);
    if (!updatesSent)
        PutBack(rules, marks, plan.updateMarks);
}

std::set<std::wstring> MarkForDeletion(ChangeMarks& marks, const std::set<std::wstring>& uuids)
{
    std::set<std::wstring> sendNow;
    ChangeMarks working = marks;
    // For A unmarked, B added and C modified, the result is {A}, B loses its mark and C becomes
    // deleted. A rule already marked deleted stays so and is not returned.
    for (const std::wstring& uuid : uuids) {
        const auto mark = working.find(uuid);
        if (mark == working.end())
            sendNow.insert(uuid);
        else if (mark->second == CHANGE_ADDED)
            working.erase(mark);
        else
            mark->second = CHANGE_DELETED;
    }
    marks.swap(working);
    return sendNow;
}

// Replaces both the rule and the mark that the UUID had before.
void KeepUnsentRule(RuleMap& rules, ChangeMarks& marks, const Korvane::Rule& rule, ChangeMark mark)
{
    const std::wstring uuid = UuidOf(rule);
    rules[uuid] = CopyRule(rule);
    marks[uuid] = mark;
}

// Looks only at the marks, so a UUID without one counts even if no rule has it.
unsigned CountNotDeleted(const ChangeMarks& marks, const std::set<std::wstring>& uuids)
{
    unsigned count = 0;
    for (const std::wstring& uuid : uuids)
        if (!IsMarked(marks, uuid, CHANGE_DELETED))
            ++count;
    return count;
}

unsigned CountChanged(const ChangeMarks& marks, const std::set<std::wstring>& uuids)
{
    unsigned count = 0;
    for (const std::wstring& uuid : uuids)
        if (marks.count(uuid) != 0)
            ++count;
    return count;
}

unsigned CountWithEnabled(const RuleMap& rules, const ChangeMarks& marks, const std::set<std::wstring>& uuids,
                          bool enabled)
{
    unsigned count = 0;
    for (const std::wstring& uuid : uuids) {
        const auto rule = rules.find(uuid);
        // A UUID without a rule counts neither as enabled nor as disabled, while rules marked
        // modified or deleted still count by their flag.
        if (rule != rules.end() && rule->second->IsEnabled() == enabled && !IsMarked(marks, uuid, CHANGE_ADDED))
            ++count;
    }
    return count;
}

} // namespace KorvaneShell
