/*
 * Drives the toolkit's event loop from a test and reads back what the screen shows.
 * ScreenshotOfWindow runs PumpUntil with a condition that takes pictures through Screenshot, which
 * gets its bytes from GrabScreen. PumpUntil works through wxTheApp, so the application object must
 * exist first.
 */
#include "GuiTesting.h"

#include "TopLevelWindows.h"

#include <wx/app.h>
#include <wx/window.h>

#include <boost/filesystem.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace KorvaneTest {

bool PumpUntil(const std::function<bool()>& condition, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before the time, so one that already holds succeeds even with a time
    // of zero.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        wxTheApp->Yield(true);
        // Yield handles the pending events; work done on idle, such as some painting, needs this
        // call as well.
        wxTheApp->ProcessIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

wxImage Screenshot(const wxRect& rect)
{
    std::vector<unsigned char> rgb = GrabScreen(rect.x, rect.y, rect.width, rect.height);
    // The size check catches a failed grab and keeps the copy within the image's width * height *
    // 3 bytes.
    if (rect.width <= 0 || rect.height <= 0 || rgb.size() != std::size_t(rect.width) * std::size_t(rect.height) * 3)
        return wxImage();
    wxImage image(rect.width, rect.height);
    std::copy(rgb.begin(), rgb.end(), image.GetData());
    return image;
}

wxImage ScreenshotOfWindow(const wxWindow& window)
{
    // Controls such as the generic list paint on idle, after the test has seen their data: the picture
    // counts once two grabs 50 ms apart agree and the empty display's black has gone from the centre.
    const wxColour black(0, 0, 0);
    wxImage shot;
    wxImage previous;
    const wxRect rect = window.GetScreenRect();
    const bool drawn = PumpUntil([&] {
        // Images share pixels when assigned, but shot gets a new image below, so previous keeps
        // the old picture. It is invalid on the first turn, so at least two grabs are made.
        previous = shot;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        shot = Screenshot(rect);
        return shot.IsOk() && previous.IsOk() && ColourAt(shot, rect.width / 2, rect.height / 2) != black &&
               std::equal(shot.GetData(), shot.GetData() + std::size_t(rect.width) * std::size_t(rect.height) * 3,
                          previous.GetData());
    });
    return drawn ? shot : wxImage();
}

void SaveScreenshot(const wxImage& image, const std::string& name)
{
    boost::filesystem::create_directories(KORVANE_SCREENS_DIR);
    // A failed expectation marks the test as failed but lets it go on.
    EXPECT_TRUE(image.IsOk() && image.SaveFile(std::string(KORVANE_SCREENS_DIR) + "/" + name, wxBITMAP_TYPE_PNG))
        << name;
}

wxColour ColourAt(const wxImage& image, int x, int y)
{
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

} // namespace KorvaneTest
