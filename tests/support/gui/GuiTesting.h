#pragma once

#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/image.h>

#include <functional>
#include <string>

class wxWindow;

namespace KorvaneTest {

// Runs the toolkit's pending work until the condition holds or the time (seconds) has passed.
bool PumpUntil(const std::function<bool()>& condition, double seconds = 5);

// The screen's pixels in that rectangle (screen coordinates); invalid when the display cannot be read.
wxImage Screenshot(const wxRect& rect);

// The window as it is on the screen, once its picture has settled and something other than the empty
// display's black is drawn at its centre (within five seconds; invalid otherwise).
wxImage ScreenshotOfWindow(const wxWindow& window);

// For people to look at (build/test-artifacts/screens/<name>); tests only probe pixels.
void SaveScreenshot(const wxImage& image, const std::string& name);

wxColour ColourAt(const wxImage& image, int x, int y);

} // namespace KorvaneTest
