/*
 * Maps state kinds to the panel's wording and settles which state wins when several hold at once.
 */
#include "StateKinds.h"

namespace KorvaneShell {

wxString StateText(StateKind kind)
{
    switch (kind) {
    case STATE_NOT_CONNECTED:
        return "Connection lost, Korvane status is unknown";
    case STATE_CHANGED:
        return "Some rules has been modified, but not saved";
    case STATE_STARTED:
        return "Korvane is on-line";
    case STATE_STOPPED:
        return "Korvane is off-line, all rules deactivated";
    // Errors and warnings share one text; just the kind tells them apart.
    case STATE_NEW_ERROR:
    case STATE_NEW_WARNING:
        return "Warning, Korvane working with errors, see log for details";
    case STATE_CONNECTING:
        return "Connecting to Korvane, please wait...";
    }
    return wxString();
}

StateKind ChooseState(bool connected, bool hasChanges, bool newError, bool newWarning, bool started)
{
    // Order is priority: connected with both pending changes and a new error gives STATE_CHANGED,
    // and the error shows once the changes are gone.
    if (!connected)
        return STATE_NOT_CONNECTED;
    if (hasChanges)
        return STATE_CHANGED;
    if (newError)
        return STATE_NEW_ERROR;
    if (newWarning)
        return STATE_NEW_WARNING;
    return started ? STATE_STARTED : STATE_STOPPED;
}

bool NewErrorMayReplace(StateKind shown)
{
    return shown != STATE_CHANGED && shown != STATE_NEW_ERROR && shown != STATE_CONNECTING;
}

// Builds on the error check, so a kind that an error may not replace also resists a warning; that
// leaves not connected, started and stopped as replaceable.
bool NewWarningMayReplace(StateKind shown)
{
    return NewErrorMayReplace(shown) && shown != STATE_NEW_WARNING;
}

bool StartedChangeMayReplace(StateKind shown)
{
    return NewWarningMayReplace(shown);
}

} // namespace KorvaneShell
