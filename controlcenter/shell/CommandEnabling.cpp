/*
 * Turns one snapshot of the connection, service and selection state into an enabled flag for each
 * command id. The snapshot is first reduced to its defaults when there is no connection, so the
 * count conditions in the table need no connection test of their own.
 */
#include "CommandEnabling.h"

#include "Commands.h"

namespace KorvaneShell {

std::map<int, bool> EnableCommands(const CommandInputs& given)
{
    // Nothing the model or the selection holds counts while the service cannot act on it.
    CommandInputs in;
    // With connected false and selected 3, in keeps its defaults, so n is 0 and Copy stays
    // disabled.
    if (given.connected)
        in = given;
    const bool c = in.connected;
    const bool s = in.started;
    const unsigned n = in.selected;

    // Start needs c as well as !s, since without a connection s is false and !s alone would enable
    // it. Edit needs exactly one selected rule, not marked deleted: two selected with one deleted
    // still gives n of 2 and false.
    return {
        {ID_COMMAND_EXIT, true},
        {ID_COMMAND_SELECT_ALL, true},
        {ID_COMMAND_SORT_BY_NAME, true},
        {ID_COMMAND_SORT_BY_INPUTS, true},
        {ID_COMMAND_SORT_BY_DESTINATIONS, true},
        {ID_COMMAND_SORT_BY_STATE, true},
        {ID_COMMAND_HELP_TOPICS, true},
        {ID_COMMAND_WEB_SITE, true},
        {ID_COMMAND_BLOG, true},
        {ID_COMMAND_SUBMIT_ISSUE, true},
        {ID_COMMAND_ABOUT, true},

        {ID_COMMAND_NEW_RULE, c},
        {ID_COMMAND_NEW_ADVANCED_RULE, c},
        {ID_COMMAND_NEW_UPNP_RULE, c},
        {ID_COMMAND_NEW_FTP_RULE, c},
        {ID_COMMAND_RESTORE_RULES, c},
        {ID_COMMAND_SHOW_LOG, c},
        {ID_COMMAND_MANAGE_CERTIFICATES, c},
        {ID_COMMAND_BACKUP_SELECTED_RULES, n > 0},
        {ID_COMMAND_BACKUP_RULE_SET, in.rules > 0},
        {ID_COMMAND_DELETE_ALL_RULES, in.rules > 0},
        {ID_COMMAND_CUT_RULES, n > 0 && in.selectedNotDeleted > 0},
        {ID_COMMAND_DELETE_RULES, n > 0 && in.selectedNotDeleted > 0},
        {ID_COMMAND_COPY_RULES, n > 0},
        {ID_COMMAND_PASTE_RULES, c && in.clipboardFilled},
        {ID_COMMAND_ENABLE_RULES, n > 0 && in.selectedDisabled > 0},
        {ID_COMMAND_DISABLE_RULES, n > 0 && in.selectedEnabled > 0},
        {ID_COMMAND_EDIT_RULE, n == 1 && in.selectedNotDeleted == 1},
        {ID_COMMAND_APPLY_SELECTED_CHANGES, n > 0 && in.selectedChanged > 0},
        {ID_COMMAND_CANCEL_SELECTED_CHANGES, n > 0 && in.selectedChanged > 0},
        {ID_COMMAND_APPLY_CHANGES, in.hasChanges},
        {ID_COMMAND_CANCEL_CHANGES, in.hasChanges},
        {ID_COMMAND_START_SERVICE, c && !s},
        {ID_COMMAND_STOP_SERVICE, c && s},
    };
}

} // namespace KorvaneShell
