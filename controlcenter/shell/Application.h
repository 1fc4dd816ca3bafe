#pragma once

#include "Config.h"
#include "Theme.h"

#include <wx/app.h>

#include <memory>

namespace KorvaneShell {

// The GUI program: owns the configuration, then the theme, which every window reaches through it.
class Application : public wxApp
{
public:
    Application();

    bool OnInit() override;
    int OnExit() override;
    bool OnExceptionInMainLoop() override;

    Config& GetConfig() { return m_config; }
    const Theme& GetTheme() const { return *m_theme; }

    // The help page of a topic ("dialogs/custom-endpoint"; empty: the start page) in the browser.
    void ShowHelp(const wxString& topic = wxString());

private:
    Config m_config;
    std::unique_ptr<Theme> m_theme;
};

} // namespace KorvaneShell

wxDECLARE_APP(KorvaneShell::Application);
