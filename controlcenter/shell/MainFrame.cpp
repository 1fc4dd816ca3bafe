#include "MainFrame.h"

#include "Config.h"
#include "FrameGeometry.h"
#include "Theme.h"

#include <wx/icon.h>
#include <wx/log.h>

namespace KorvaneShell {

namespace {

// A blue square with a white bar: enough to tell the window apart when the theme is missing.
wxImage MakeFallbackIcon()
{
    const int size = 32;
    wxImage icon(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const bool bar = y >= 13 && y < 19 && x >= 5 && x < 27;
            if (bar)
                icon.SetRGB(x, y, 255, 255, 255);
            else
                icon.SetRGB(x, y, 40, 90, 170);
        }
    return icon;
}

} // namespace

wxIcon MakeProgramIcon(const Theme& theme)
{
    wxImage image;
    {
        // A missing file is not the user's concern: the built-in icon stands in without a message.
        wxLogNull quiet;
        image = theme.LoadImage("Korvane.png");
    }
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(image.IsOk() ? image : MakeFallbackIcon()));
    return icon;
}

MainFrame::MainFrame(Config& config, const Theme& theme)
    : wxFrame(nullptr, wxID_ANY, "Korvane Control Center", ReadFrameGeometry(config).position,
              ReadFrameGeometry(config).size),
      m_config(config)
{
    SetIcon(MakeProgramIcon(theme));
    Bind(wxEVT_CLOSE_WINDOW, &MainFrame::OnClose, this);
}

void MainFrame::OnClose(wxCloseEvent&)
{
    SaveFrameGeometry(m_config, GetRect(), IsMaximized() || IsFullScreen());
    m_config.Flush();
    Destroy();
}

} // namespace KorvaneShell
