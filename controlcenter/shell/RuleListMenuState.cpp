/*
 * Turns the counts of a selection into the enabled flags of the context menu.
 */
#include "RuleListMenuState.h"

namespace KorvaneShell {

RuleListMenuState GetRuleListMenuState(const RuleSelection& selection, bool connected, bool hasCopiedRules)
{
    RuleListMenuState state;
    // A single rule marked deleted counts as selected 1 and notDeleted 0, so edit, cut and remove
    // are off while copy is on.
    state.edit = selection.selected == 1 && selection.notDeleted == 1;
    state.cut = selection.notDeleted > 0;
    state.copy = selection.selected > 0;
    state.paste = hasCopiedRules;
    state.enable = connected && selection.disabled > 0;
    state.disable = connected && selection.enabled > 0;
    state.applyOrCancel = connected && selection.selected > 0 && selection.changed > 0;
    state.remove = selection.notDeleted > 0;
    return state;
}

} // namespace KorvaneShell
