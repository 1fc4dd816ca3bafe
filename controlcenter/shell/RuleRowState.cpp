/*
 * Chooses how a rule's row looks and sorts from its mark, its enabled flag and the service's
 * state. The map overload looks up the mark and passes its address, or null when there is none.
 */
#include "RuleRowState.h"

namespace KorvaneShell {

RuleRowState GetRuleRowState(const int* mark, bool serviceStarted, bool ruleEnabled)
{
    if (mark == nullptr) {
        // Tested before the service's state, so a disabled rule never shows as online or stopped.
        // Those two share -1 and tie in the State column.
        if (!ruleEnabled)
            return RuleRowState{L"disabled", IMAGE_RULE, false, -2};
        if (serviceStarted)
            return RuleRowState{L"online", IMAGE_ONLINE, false, -1};
        return RuleRowState{L"stopped", IMAGE_RULE, false, -1};
    }
    switch (*mark) {
    case CHANGE_ADDED:
        return RuleRowState{L"added", IMAGE_ADDED, false, CHANGE_ADDED};
    case CHANGE_DELETED:
        return RuleRowState{L"deleted", IMAGE_DELETED, true, CHANGE_DELETED};
    default:
        return RuleRowState{L"modified", IMAGE_MODIFIED, false, *mark};
    }
}

RuleRowState GetRuleRowState(const ChangeMarks& marks, const Korvane::Rule& rule, bool serviceStarted)
{
    const auto found = marks.find(rule.GetUuid().GetCStr());
    return GetRuleRowState(found == marks.end() ? nullptr : &found->second, serviceStarted, rule.IsEnabled());
}

} // namespace KorvaneShell
