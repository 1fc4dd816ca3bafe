#pragma once

#include <wx/string.h>

namespace KorvaneShell {

// What the state panel shows, by number (its template picks a block by the number's name).
enum StateKind
{
    STATE_NOT_CONNECTED = 0,
    STATE_CHANGED = 1,
    STATE_STARTED = 2,
    STATE_STOPPED = 3,
    STATE_NEW_ERROR = 4,
    STATE_NEW_WARNING = 5,
    STATE_CONNECTING = 6
};

// The panel's description of the kind.
wxString StateText(StateKind kind);

// The first that holds: not connected, pending changes, a new error, a new warning, then started or
// stopped. Connecting is shown only before the first answer and is never chosen.
StateKind ChooseState(bool connected, bool hasChanges, bool newError, bool newWarning, bool started);

// Whether a new error, a new warning or a started change may replace the shown kind: pending changes,
// connecting and anything at least as grave stay.
bool NewErrorMayReplace(StateKind shown);
bool NewWarningMayReplace(StateKind shown);
bool StartedChangeMayReplace(StateKind shown);

} // namespace KorvaneShell
