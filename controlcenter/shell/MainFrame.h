#pragma once

#include "CommandEnabling.h"
#include "ServiceWindow.h"
#include "UpdateCheckStart.h"

#include <wx/aboutdlg.h>
#include <wx/frame.h>

#include <memory>
#include <vector>

namespace KorvaneShell {

class Config;
class RuleEditors;
class Theme;
struct WebAddresses;

// The program's only top-level window: menus, toolbar and status line around the service window, which
// fills the client area and connects to the service at once. Every command goes to the service window,
// to backup and restore or to the help and web pages; the commands are enabled by the connection, the
// service state, the rules and the selection. Its geometry comes from the configuration and goes back
// there when it closes in its normal state.
class MainFrame : public wxFrame
{
public:
    // The configuration and the theme outlive the frame; the editors make and change rules for the
    // service window. The update check is started through the starter once the service first answers
    // (StartUpdateCheck in the program).
    MainFrame(Config& config, const Theme& theme, std::unique_ptr<RuleEditors> editors,
              UpdateCheckStarter startUpdateCheck);
    ~MainFrame() override;

    ServiceWindow& GetServiceWindow() { return *m_serviceWindow; }
    // The frame's own copy of copied rules (rule-set XML); the system clipboard is never used.
    const wxString& GetRuleClipboard() const { return m_ruleClipboard; }

private:
    void OnCommand(wxCommandEvent& event);
    void OnToolEnter(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnServiceWindowEvent(ServiceWindow::Event& event);
    void OnUpdateCheckFinished(UpdateChecker::Event& event);
    void RunCommand(int id);
    // Whether the user lets the frame close; a close that cannot be refused asks nothing.
    bool MayClose(bool canVeto);

    CommandInputs GatherInputs();
    // The status line, the commands and the rule list by the service window's state.
    void UpdateFromService(bool isCommandsUpdate);
    // Enables every command by the inputs; the start-up state is that of no connection.
    void ApplyEnabling(const CommandInputs& inputs);
    // A fixed field grows to hold its longest text.
    void SetStatusField(int field, const wxString& text);
    void FitStatusField(int field, const std::vector<wxString>& texts);

    Config& m_config;
    std::unique_ptr<RuleEditors> m_editors;
    UpdateCheckStart m_updateCheckStart;
    wxString m_ruleClipboard;
    std::vector<int> m_statusWidths;
    ServiceWindow* m_serviceWindow = nullptr;
};

// The program's icon: Korvane.png of the theme, else a built-in one.
wxIcon MakeProgramIcon(const Theme& theme);

// What the About box shows.
wxAboutDialogInfo MakeAboutInfo(const WebAddresses& web, const wxIcon& icon);

} // namespace KorvaneShell
