/*
 * Joins the bars, the status line and the service window into one window. A menu or toolbar
 * command goes through OnCommand to RunCommand, which passes it to the service window or to a
 * helper. State comes back as SERVICE_WINDOW_EVENT, and UpdateFromService takes one CommandInputs
 * snapshot from which it sets the status texts and the enabled commands. The constructor makes the
 * status line and the bars before the service window, because the handlers look them up. Closing
 * asks its questions first, then saves the geometry and destroys the frame.
 */
#include "MainFrame.h"

#include "ClosingDialog.h"
#include "ClosingQuestions.h"
#include "Commands.h"
#include "Config.h"
#include "FrameGeometry.h"
#include "HandlerGuard.h"
#include "MainFrameBars.h"
#include "OpenUrl.h"
#include "ProgramVersion.h"
#include "RuleBackupCommands.h"
#include "RuleEditors.h"
#include "RuleListCtrl.h"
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

// Indexes both the status bar's fields and m_statusWidths, so the order must match kStatusWidths.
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
    // The bar covers rows 13 to 18 and columns 5 to 26, which leaves 13 rows above and below it
    // and 5 columns on either side.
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

MainFrame::MainFrame(Config& config, const Theme& theme, std::unique_ptr<RuleEditors> editors,
                     UpdateCheckStarter startUpdateCheck)
    : wxFrame(nullptr, wxID_ANY, "Korvane Control Center", ReadFrameGeometry(config).position,
              ReadFrameGeometry(config).size, wxDEFAULT_FRAME_STYLE, "frame"),
      m_config(config),
      m_editors(std::move(editors)),
      m_updateCheckStart(std::move(startUpdateCheck)),
      m_statusWidths(std::begin(kStatusWidths), std::end(kStatusWidths))
{
    SetIcon(MakeProgramIcon(theme));

    // The number of fields comes from the width table, so a new field needs an entry there as well
    // as in StatusField.
    wxStatusBar* status = CreateStatusBar(int(m_statusWidths.size()), wxSTB_SIZEGRIP | wxFULL_REPAINT_ON_RESIZE,
                                          wxID_ANY, "status_line");
    const std::vector<int> flat(m_statusWidths.size(), wxSB_FLAT);
    status->SetStatusStyles(int(flat.size()), flat.data());
    // These two fields are widened for every text they can show before the first one is set, so
    // they need not grow when the state changes.
    FitStatusField(FIELD_CONNECTION, AllConnectionStatusTexts());
    FitStatusField(FIELD_SERVICE, AllServiceStatusTexts());
    SetStatusField(FIELD_CONNECTION, ConnectionStatusText(false));
    SetStatusField(FIELD_SERVICE, ServiceStatusText(false, false));

    // Field 0 is the tools' own; the toolkit's standard ids bring help texts that would show there.
    SetStatusBarPane(-1);
    MakeToolBar(*this, theme);
    SetMenuBar(MakeMenuBar(theme));
    // Needs both bars in place, since ApplyEnabling looks them up in the frame. There is no
    // service window to ask yet, so default inputs stand in.
    ApplyEnabling(CommandInputs());

    // The frame's own ids only: other windows' menus pass on up.
    Bind(wxEVT_MENU, &MainFrame::OnCommand, this, ID_COMMAND_WEB_SITE, ID_COMMAND_MANAGE_CERTIFICATES);
    // These ids are bound one by one in addition to the range above. The toolkit sends tool clicks
    // as the same event type as menu choices, so both bars end in OnCommand.
    for (const int id : {ID_COMMAND_EXIT, ID_COMMAND_ABOUT, ID_COMMAND_HELP_TOPICS, ID_COMMAND_SELECT_ALL})
        Bind(wxEVT_MENU, &MainFrame::OnCommand, this, id);
    Bind(wxEVT_TOOL_ENTER, &MainFrame::OnToolEnter, this);
    Bind(wxEVT_CLOSE_WINDOW, &MainFrame::OnClose, this);
    Bind(SERVICE_WINDOW_EVENT, &MainFrame::OnServiceWindowEvent, this);
    Bind(KORVANE_UPDATE_CHECK_EVENT, &MainFrame::OnUpdateCheckFinished, this);

    // Made last because it connects at once: the bars and the handlers that answer its events are
    // ready by now. Until this assignment m_serviceWindow is null, and the handlers use it without
    // a test.
    m_serviceWindow = new ServiceWindow(this, "ServiceWindow", config, theme, *m_editors);
    // The callback reads the frame's clipboard through this, so the service window must not
    // outlive m_ruleClipboard; the destructor sees to that.
    m_serviceWindow->SetCopiedRulesCheck([this] { return !m_ruleClipboard.empty(); });
}

// Left alone, the toolkit would delete this child in the base class destructor, which runs after
// the members are gone. A child deleted here leaves the frame's list of children, so it is not
// deleted a second time.
MainFrame::~MainFrame()
{
    // Before the members it uses go: the editors, the clipboard.
    delete m_serviceWindow;
}

// The selection is read once and the same set of ids goes to each of the four counts, so they all
// describe one selection.
CommandInputs MainFrame::GatherInputs()
{
    ServiceAdapter& service = m_serviceWindow->GetService();
    const std::set<std::wstring> selected = m_serviceWindow->GetSelectedRuleUuids();
    CommandInputs inputs;
    inputs.connected = service.IsConnected();
    inputs.started = service.IsStarted();
    inputs.selected = unsigned(selected.size());
    inputs.rules = unsigned(m_serviceWindow->GetRules().size());
    inputs.hasChanges = m_serviceWindow->HasChanges();
    inputs.clipboardFilled = !m_ruleClipboard.empty();
    inputs.selectedNotDeleted = m_serviceWindow->CountSelectedNotDeleted(selected);
    inputs.selectedChanged = m_serviceWindow->CountSelectedChanged(selected);
    inputs.selectedDisabled = m_serviceWindow->CountSelectedDisabled(selected);
    inputs.selectedEnabled = m_serviceWindow->CountSelectedEnabled(selected);
    return inputs;
}

// With isCommandsUpdate false only the display is refreshed and the update check starter is not
// told. Copy and cut use it that way, because only the clipboard has changed.
void MainFrame::UpdateFromService(bool isCommandsUpdate)
{
    const CommandInputs inputs = GatherInputs();
    SetStatusField(FIELD_RULES, RulesStatusText(inputs.connected, CountServiceRules(m_serviceWindow->GetRules(),
                                                                                    m_serviceWindow->GetChangeMarks())));
    SetStatusField(FIELD_CONNECTION, ConnectionStatusText(inputs.connected));
    SetStatusField(FIELD_SERVICE, ServiceStatusText(inputs.connected, inputs.started));
    ApplyEnabling(inputs);
    m_serviceWindow->GetRuleList().Enable(inputs.connected);
    if (isCommandsUpdate)
        m_updateCheckStart.OnCommandsUpdate(m_config, inputs.connected, inputs.rules, *this);
}

void MainFrame::OnServiceWindowEvent(ServiceWindow::Event& event)
{
    // A change of the service's started state refreshes the display like other events, but does
    // not count as a commands update.
    RunGuarded([&] { UpdateFromService(event.GetId() != ServiceWindow::ID_SERVICE_STARTED_CHANGED); });
}

void MainFrame::OnUpdateCheckFinished(UpdateChecker::Event&)
{
    // The event itself is not read: what FinishUpdateCheck needs is taken from the starter that
    // began the check.
    RunGuarded([&] { FinishUpdateCheck(m_updateCheckStart.TakeCheck(), m_config, this); });
}

// A command may stand in one bar only: the sort commands, for example, have no tool. Each id is
// therefore looked up in both bars before it is set, as the menu bar asserts on an id it does not
// hold.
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

// Widths only grow. With a field at 200, a text 190 pixels wide needs 190 + 16 = 206 and widens it
// to 206; a later text of 150 leaves it there. The toolkit takes the widths of all fields
// together, so the whole table is passed on.
void MainFrame::FitStatusField(int field, const std::vector<wxString>& texts)
{
    wxStatusBar* status = GetStatusBar();
    int width = m_statusWidths[field];
    for (const wxString& text : texts)
        width = std::max(width, status->GetTextExtent(text).x + kStatusPadding);
    if (width != m_statusWidths[field]) {
        m_statusWidths[field] = width;
        status->SetStatusWidths(int(m_statusWidths.size()), m_statusWidths.data());
    }
}

void MainFrame::SetStatusField(int field, const wxString& text)
{
    // Field 0 has width -1, which tells the toolkit to give it the remaining room. Fitting it
    // would turn that into a fixed width.
    if (field != FIELD_TOOL_TIP)
        FitStatusField(field, {text});
    // An unchanged text is not set again, which spares a redraw on each service event.
    if (GetStatusBar()->GetStatusText(field) != text)
        SetStatusText(text, field);
}

void MainFrame::OnToolEnter(wxCommandEvent& event)
{
    // Moving onto a disabled tool or off the bar carries no tool.
    const int id = event.GetSelection();
    // A negative id and an id the bar does not know both give null, and null clears the field
    // below.
    const wxToolBarToolBase* tool = id < 0 ? nullptr : GetToolBar()->FindById(id);
    SetStatusField(FIELD_TOOL_TIP, tool == nullptr ? wxString() : tool->GetShortHelp());
}

void MainFrame::OnCommand(wxCommandEvent& event)
{
    RunGuarded([&] { RunCommand(event.GetId()); });
}

// Each case of the first switch returns, so the web addresses are read only for the commands of
// the second. An id in neither switch does nothing.
void MainFrame::RunCommand(int id)
{
    ServiceWindow& rules = *m_serviceWindow;
    switch (id) {
    case ID_COMMAND_NEW_RULE:
        rules.NewRule();
        return;
    case ID_COMMAND_NEW_ADVANCED_RULE:
        rules.NewAdvancedRule();
        return;
    case ID_COMMAND_NEW_UPNP_RULE:
        rules.NewUpnpRule();
        return;
    case ID_COMMAND_NEW_FTP_RULE:
        rules.NewFtpRule();
        return;
    case ID_COMMAND_BACKUP_RULE_SET:
        BackupRules(rules.GetRuleSet(), this);
        return;
    case ID_COMMAND_BACKUP_SELECTED_RULES:
        BackupRules(rules.GetSelectedRuleSet(), this);
        return;
    case ID_COMMAND_RESTORE_RULES:
        RestoreRules(this, [&rules](const Korvane::RuleSet& set) { return rules.ImportRules(set, true); });
        return;
    // Close sends the close event, so leaving by the menu goes through OnClose and its questions
    // too.
    case ID_COMMAND_EXIT:
        Close();
        return;
    // The refresh is needed because clipboardFilled is one of the enabling inputs and no service
    // event announces a copy.
    case ID_COMMAND_COPY_RULES:
        m_ruleClipboard = rules.GetSelectedRuleSet();
        UpdateFromService(false);
        return;
    // The rules are copied before they are deleted, while the selection can still be read.
    case ID_COMMAND_CUT_RULES:
        m_ruleClipboard = rules.GetSelectedRuleSet();
        UpdateFromService(false);
        rules.DeleteSelectedRules();
        return;
    // The clipboard keeps its content, so the same rules can be pasted repeatedly.
    case ID_COMMAND_PASTE_RULES:
        if (!m_ruleClipboard.empty())
            rules.PasteRules(m_ruleClipboard);
        return;
    case ID_COMMAND_DELETE_RULES:
        rules.DeleteSelectedRules();
        return;
    case ID_COMMAND_DELETE_ALL_RULES:
        rules.DeleteAllRules();
        return;
    case ID_COMMAND_SELECT_ALL:
        rules.SelectAllRules();
        return;
    case ID_COMMAND_EDIT_RULE:
        rules.EditRule();
        return;
    case ID_COMMAND_ENABLE_RULES:
        rules.EnableSelectedRules();
        return;
    case ID_COMMAND_DISABLE_RULES:
        rules.DisableSelectedRules();
        return;
    case ID_COMMAND_APPLY_SELECTED_CHANGES:
        rules.ApplySelectedChanges();
        return;
    case ID_COMMAND_CANCEL_SELECTED_CHANGES:
        rules.CancelSelectedChanges();
        return;
    // SortBy gets the distance from the first id, 0 for the name. The four ids must therefore stay
    // consecutive and in this order.
    case ID_COMMAND_SORT_BY_NAME:
    case ID_COMMAND_SORT_BY_INPUTS:
    case ID_COMMAND_SORT_BY_DESTINATIONS:
    case ID_COMMAND_SORT_BY_STATE:
        rules.GetRuleList().SortBy(id - ID_COMMAND_SORT_BY_NAME, true);
        return;
    // One command both shows and hides: an existing log window is destroyed, otherwise one is
    // shown.
    case ID_COMMAND_SHOW_LOG:
        if (rules.GetLogWindow() != nullptr)
            rules.DestroyLogWindow();
        else
            rules.ShowLog();
        return;
    case ID_COMMAND_APPLY_CHANGES:
        rules.ApplyChanges();
        return;
    case ID_COMMAND_CANCEL_CHANGES:
        rules.CancelChanges();
        return;
    case ID_COMMAND_START_SERVICE:
        rules.StartService();
        return;
    case ID_COMMAND_STOP_SERVICE:
        rules.StopService();
        return;
    case ID_COMMAND_MANAGE_CERTIFICATES:
        rules.ManageSslCertificates();
        return;
    }
    // Read from the configuration at each use, so a changed address applies without a restart.
    const WebAddresses web = ReadWebAddresses(m_config);
    switch (id) {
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

// The questions are put in the order ChooseClosingQuestions gives them, and the first refusal ends
// the round. An empty list lets the frame close at once. The service's state is not even queried
// when the close cannot be refused.
bool MainFrame::MayClose(bool canVeto)
{
    const bool hasChanges = m_serviceWindow->HasChanges();
    const bool started = canVeto && m_serviceWindow->GetService().IsStarted();
    for (const ClosingQuestion& question : ChooseClosingQuestions(m_config, canVeto, hasChanges, started))
        if (!ConfirmClosing(this, m_config, question))
            return false;
    return true;
}

void MainFrame::OnClose(wxCloseEvent& event)
{
    // Only an answer from MayClose changes this. Without one the frame closes instead of staying
    // open.
    bool mayClose = true;
    RunGuarded([&] { mayClose = MayClose(event.CanVeto()); });
    if (!mayClose) {
        event.Veto();
        return;
    }
    // The rectangle is read while the window still exists. The flag marks a maximized or
    // full-screen window, whose rectangle is not its normal one.
    SaveFrameGeometry(m_config, GetRect(), IsMaximized() || IsFullScreen());
    m_config.Flush();
    // The toolkit deletes a top-level window later, from its idle handling, so this handler can
    // still return.
    Destroy();
}

} // namespace KorvaneShell
