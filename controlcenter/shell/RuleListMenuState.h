#pragma once

namespace KorvaneShell {

// The selection as the rule list's context menu weighs it.
struct RuleSelection
{
    unsigned selected = 0;
    unsigned notDeleted = 0;
    unsigned changed = 0;
    unsigned disabled = 0;   // not marked added
    unsigned enabled = 0;    // not marked added
};

// Which context-menu items are enabled; New is always.
struct RuleListMenuState
{
    bool edit;
    bool cut;
    bool copy;
    bool paste;
    bool enable;
    bool disable;
    bool applyOrCancel;
    bool remove;
};

RuleListMenuState GetRuleListMenuState(const RuleSelection& selection, bool connected, bool hasCopiedRules);

} // namespace KorvaneShell
