#pragma once

#include <wx/frame.h>

namespace KorvaneShell {

class Config;
class Theme;

// The program's window. Its geometry comes from the configuration and goes back there when it closes.
class MainFrame : public wxFrame
{
public:
    MainFrame(Config& config, const Theme& theme);

private:
    void OnClose(wxCloseEvent& event);

    Config& m_config;
};

// The program's icon: Korvane.png of the theme, else a built-in one.
wxIcon MakeProgramIcon(const Theme& theme);

} // namespace KorvaneShell
