#pragma once

#include <wx/string.h>

namespace KorvaneShell {

// Opens a web page: $KORVANE_BROWSER, when set, runs with the address as its only argument (no shell
// sees it); else the desktop's default browser. When nothing starts, a warning in the log names the
// address, so that the user can open it by hand. Returns whether a program was started.
bool OpenUrl(const wxString& url);

} // namespace KorvaneShell
