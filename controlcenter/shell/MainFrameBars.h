#pragma once

class wxFrame;
class wxMenuBar;

namespace KorvaneShell {

class Theme;

// The main frame's toolbar (id 0, "toolbar") and menu bar, exactly as the user knows them; which commands
// are enabled is the frame's to set. Images come from the theme; a missing one leaves the item without.
void MakeToolBar(wxFrame& frame, const Theme& theme);
wxMenuBar* MakeMenuBar(const Theme& theme);

} // namespace KorvaneShell
