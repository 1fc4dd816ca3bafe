#pragma once

#include <wx/gdicmn.h>

namespace KorvaneShell {

class Config;

// Where the main frame opens: a negative stored coordinate leaves the place to the toolkit, a stored
// size of 0 in either dimension gives 640 by 390.
struct FrameGeometry
{
    wxPoint position;
    wxSize size;
};

FrameGeometry ReadFrameGeometry(const Config& config);

// Kept only for a frame in its normal state: a maximised or full-screen size is not the user's.
void SaveFrameGeometry(Config& config, const wxRect& rect, bool isMaximizedOrFullScreen);

} // namespace KorvaneShell
