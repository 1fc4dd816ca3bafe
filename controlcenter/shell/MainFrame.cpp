#include "MainFrame.h"

#include "Commands.h"
#include "Config.h"
#include "FrameGeometry.h"
#include "MainFrameBars.h"
#include "OpenUrl.h"
#include "ProgramVersion.h"
#include "StatusTexts.h"
#include "Theme.h"
#include "UpdateCheckResult.h"
#include "WebPages.h"

#include <wx/icon.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include <algorithm>

namespace KorvaneShell {

namespace {

enum StatusField
{
    FIELD_TOOL_TIP = 0,
    FIELD_RULES = 1,
    FIELD_CONNECTION = 2,
    FIELD_SERVICE = 3
};

// The least widths; GTK's default font needs more for the longer texts, and each field grows to them.
const int kStatusWidths[] = {-1, 60, 200, 140};
// Room for the field's frame around the text.
const int kStatusPadding = 16;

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

wxAboutDialogInfo MakeAboutInfo(const WebAddresses& web, const wxIcon& icon)
{
    wxAboutDialogInfo info;
    info.SetIcon(icon);
    info.SetName("Korvane");
    info.SetVersion(FullVersionText(kProgramVersion));
    info.SetDescription("See License topic in help for details.");
    info.SetCopyright(kRightsNotice);
    info.SetWebSite(SitePage(web), web.site);
    return info;
}

MainFrame::MainFrame(Config& config, const Theme& theme, UpdateCheckStarter startUpdateCheck)
    : wxFrame(nullptr, wxID_ANY, "Korvane Control Center", ReadFrameGeometry(config).position,
              ReadFrameGeometry(config).size, wxDEFAULT_FRAME_STYLE, "frame"),
      m_config(config),
      m_updateCheckStart(std::move(startUpdateCheck)),
      m_statusWidths(std::begin(kStatusWidths), std::end(kStatusWidths))
{
    SetIcon(MakeProgramIcon(theme));

    wxStatusBar* status = CreateStatusBar(int(m_statusWidths.size()), wxSTB_SIZEGRIP | wxFULL_REPAINT_ON_RESIZE,
                                          wxID_ANY, "status_line");
    const std::vector<int> flat(m_statusWidths.size(), wxSB_FLAT);
    status->SetStatusStyles(int(flat.size()), flat.data());
    FitStatusField(FIELD_CONNECTION, AllConnectionStatusTexts());
    FitStatusField(FIELD_SERVICE, AllServiceStatusTexts());
    SetStatusField(FIELD_CONNECTION, ConnectionStatusText(false));
    SetStatusField(FIELD_SERVICE, ServiceStatusText(false, false));

    // Field 0 is the tools' own; the toolkit's standard ids bring help texts that would show there.
    SetStatusBarPane(-1);
    MakeToolBar(*this, theme);
    SetMenuBar(MakeMenuBar(theme));
    ApplyEnabling(CommandInputs());

    Bind(wxEVT_MENU, &MainFrame::OnCommand, this);
    Bind(wxEVT_TOOL_ENTER, &MainFrame::OnToolEnter, this);
    Bind(wxEVT_CLOSE_WINDOW, &MainFrame::OnClose, this);
    Bind(KORVANE_UPDATE_CHECK_EVENT, &MainFrame::OnUpdateCheckFinished, this);
}

void MainFrame::OnUpdateCheckFinished(UpdateChecker::Event&)
{
    FinishUpdateCheck(m_updateCheckStart.TakeCheck(), m_config, this);
}

void MainFrame::ApplyEnabling(const CommandInputs& inputs)
{
    wxMenuBar* menus = GetMenuBar();
    wxToolBar* tools = GetToolBar();
    for (const auto& command : EnableCommands(inputs)) {
        if (menus->FindItem(command.first) != nullptr)
            menus->Enable(command.first, command.second);
        if (tools->FindById(command.first) != nullptr)
            tools->EnableTool(command.first, command.second);
    }
}

void MainFrame::FitStatusField(int field, const std::vector<wxString>& texts)
{
    wxStatusBar* status = GetStatusBar();
    int width = kStatusWidths[field];
    for (const wxString& text : texts)
        width = std::max(width, status->GetTextExtent(text).x + kStatusPadding);
    if (width != m_statusWidths[field]) {
        m_statusWidths[field] = width;
        status->SetStatusWidths(int(m_statusWidths.size()), m_statusWidths.data());
    }
}

void MainFrame::SetStatusField(int field, const wxString& text)
{
    if (field != FIELD_TOOL_TIP)
        FitStatusField(field, {text});
    SetStatusText(text, field);
}

void MainFrame::OnToolEnter(wxCommandEvent& event)
{
    // Moving onto a disabled tool or off the bar carries no tool.
    const int id = event.GetSelection();
    const wxToolBarToolBase* tool = id < 0 ? nullptr : GetToolBar()->FindById(id);
    SetStatusField(FIELD_TOOL_TIP, tool == nullptr ? wxString() : tool->GetShortHelp());
}

void MainFrame::OnCommand(wxCommandEvent& event)
{
    RunCommand(event.GetId());
}

void MainFrame::RunCommand(int id)
{
    const WebAddresses web = ReadWebAddresses(m_config);
    switch (id) {
    case ID_COMMAND_EXIT:
        Close();
        return;
    case ID_COMMAND_ABOUT:
        wxAboutBox(MakeAboutInfo(web, GetIcon()), this);
        return;
    case ID_COMMAND_HELP_TOPICS:
        OpenUrl(HelpPage(web, wxString()));
        return;
    case ID_COMMAND_WEB_SITE:
        OpenUrl(SitePage(web));
        return;
    case ID_COMMAND_BLOG:
        OpenUrl(BlogPage(web));
        return;
    case ID_COMMAND_SUBMIT_ISSUE:
        OpenUrl(IssuePage(web));
        return;
    }
}

void MainFrame::OnClose(wxCloseEvent&)
{
    SaveFrameGeometry(m_config, GetRect(), IsMaximized() || IsFullScreen());
    m_config.Flush();
    Destroy();
}

} // namespace KorvaneShell
