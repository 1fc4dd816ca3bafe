#pragma once

#include "EditedRules.h"

#include <string>

namespace KorvaneShell {

// How the rule list shows one rule: its state text, the image of the list's image list, whether the name
// is drawn grey, and the value the State column sorts by.
struct RuleRowState
{
    const wchar_t* text;
    int image;
    bool grey;
    int sortValue;
};

// The list's image list, in this order.
enum RuleListImage
{
    IMAGE_SORT_ASCENDING = 0,
    IMAGE_SORT_DESCENDING = 1,
    IMAGE_ONLINE = 2,
    IMAGE_MODIFIED = 3,
    IMAGE_RULE = 4,
    IMAGE_ADDED = 5,
    IMAGE_DELETED = 6
};

// A mark wins over the running state; an unknown mark shows as modified and sorts by its own value.
RuleRowState GetRuleRowState(const int* mark, bool serviceStarted, bool ruleEnabled);
// The same from the maps' entry for the rule.
RuleRowState GetRuleRowState(const ChangeMarks& marks, const Korvane::Rule& rule, bool serviceStarted);

} // namespace KorvaneShell
