// The Control Center's main frame against a real korvane-service, driven by the keys and commands a user
// has: the status line, the engine started and stopped, rules copied, pasted, applied and deleted, edits
// kept while the service is away, and the questions before closing.

#include "Commands.h"
#include "Config.h"
#include "MainFrame.h"
#include "RuleListCtrl.h"
#include "RuleModel.h"
#include "ServiceWindow.h"
#include "Theme.h"
#include "WebPages.h"

#include "FrameTesting.h"
#include "GuiTesting.h"
#include "RuleFixtures.h"
#include "ScopedEnvironment.h"
#include "ServiceInstance.h"
#include "TempFolder.h"
#include "WxLogCapture.h"
#include "LoopbackTcp.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/testing.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <fstream>
#include <set>

using namespace KorvaneShell;
using namespace KorvaneTest;

namespace {

// Counts opening tags in the raw text instead of parsing it. The blank at the end of the pattern
// keeps out a longer tag name that merely begins the same way.
std::size_t CountRules(const std::string& file)
{
    const std::string text = ReadIfPresent(file);
    std::size_t count = 0;
    // The search resumes one character past the last match, so a tag is counted once and the loop
    // ends when find returns npos.
    for (std::size_t at = text.find("<TunnelRule "); at != std::string::npos; at = text.find("<TunnelRule ", at + 1))
        ++count;
    return count;
}

// A rule the engine can run: its input on a loopback port that was free a moment ago.
Korvane::TunnelRule RunnableRule(const std::string& uuidTail, const std::wstring& name)
{
    // The probe lives only in the inner block, so it is gone before the rule is handed to a
    // service that must listen on the same port.
    uint16_t port = 0;
    {
        const Http::Listener probe;
        port = probe.Port();
    }
    Korvane::TunnelRule rule = MakeTunnelRule(uuidTail, name, true);
    Korvane::Collection<Korvane::RuleEndpoint> inputs;
    inputs.Append(Korvane::RuleEndpoint((L"tcp://127.0.0.1:" + std::to_wstring(port)).c_str(), true));
    rule.SetInputs(inputs);
    Korvane::Collection<Korvane::RuleEndpoint> destinations;
    // Nothing has to answer behind the rule: the tests expect it to be listed as online although
    // its destination refuses connections.
    const std::wstring refusing = L"tcp://127.0.0.1:" + std::to_wstring(Http::RefusingLoopbackPort());
    destinations.Append(Korvane::RuleEndpoint(refusing.c_str(), false));
    rule.SetDestinations(destinations);
    return rule;
}

// A test starts a ServiceInstance, names it with PointAt and then calls Open. The service's
// answers and the frame's updates arrive through the event loop, so a check on them waits in
// PumpUntil instead of reading the window once. The helpers look up windows, rows and texts afresh
// at each call, since sorting, pasting and deleting move the rows.
class ControlCenterTest : public ::testing::Test
{
protected:
    ControlCenterTest()
        : m_config(m_temp.Child("KorCC.ini"))
    {
        // Far ahead of anything the service logs: the state panel shows the service, not its log.
        m_config.WriteTime(Keys::kLastKnownLogError, int64_t(1) << 40);
        // The shift is done in int64_t because 1 << 40 does not fit a 32-bit int.
        m_config.WriteTime(Keys::kLastKnownLogWarn, int64_t(1) << 40);
        // All four web keys get a loopback address, so a request made from them stays on this
        // machine.
        m_config.Write(WebKeys::kSite, "http://127.0.0.1:9");
        m_config.Write(WebKeys::kBlog, "http://127.0.0.1:9");
        m_config.Write(WebKeys::kUpdateService, "http://127.0.0.1:9");
        m_config.Write(WebKeys::kProductPage, "http://127.0.0.1:9");
    }
    // A test that has closed the frame itself must have set m_frame to null. Close(true) tells the
    // frame that it may not veto, so cleanup does not depend on an answer to the closing question.
    ~ControlCenterTest() override
    {
        if (m_frame != nullptr)
            m_frame->Close(true);
        // wxWidgets deletes a closed top-level window later, from the event loop. Pumping for up
        // to two seconds lets that happen while the config, theme and update counter given to the
        // frame still exist.
        PumpUntil([] { return wxTopLevelWindows.empty(); }, 2);
    }

    void PointAt(const std::string& endpoint) { m_registry.PointAt(endpoint); }

    void Open()
    {
        auto editors = std::make_unique<FakeEditors>();
        // The raw pointer is taken before the move because the frame owns the editors afterwards.
        // It may be used only as long as the frame lives.
        m_editors = editors.get();
        m_frame = new MainFrame(m_config, m_theme, std::move(editors), m_updateCheck.Starter());
        m_frame->Show();
        ASSERT_TRUE(PumpUntil([&] { return m_frame->IsShownOnScreen(); }));
    }

    ServiceWindow& Window() { return m_frame->GetServiceWindow(); }
    RuleListCtrl& List() { return *dynamic_cast<RuleListCtrl*>(Window().FindWindow("RuleList")); }
    wxString Status(int field) { return m_frame->GetStatusBar()->GetStatusText(field); }

    // All three fields must match in the same check, so a passing mixture of old and new texts
    // does not count. The result is false when the time runs out first.
    bool StatusReads(const wxString& rules, const wxString& connection, const wxString& service, double seconds = 5)
    {
        return PumpUntil([&] { return Status(1) == rules && Status(2) == connection && Status(3) == service; },
                         seconds);
    }

    // The rows' name and state texts, by name.
    std::map<std::string, std::string> Rows()
    {
        // The map is keyed by name, so two rows with equal names would count as one. Waiting for
        // four entries after a paste therefore also proves that the copies got names of their own.
        std::map<std::string, std::string> rows;
        for (long row = 0; row < List().GetItemCount(); ++row)
            rows[List().GetItemText(row, 0).utf8_string()] = List().GetItemText(row, 3).utf8_string();
        return rows;
    }

    // Gives -1 when no row has the name, which is how a test checks that a deleted rule has left
    // the list.
    long RowOf(const std::string& name)
    {
        for (long row = 0; row < List().GetItemCount(); ++row)
            if (List().GetItemText(row, 0) == name)
                return row;
        return -1;
    }

    // A key as the user types it, with the rule list focused.
    void Press(int key, int modifiers = wxMOD_NONE)
    {
        // The simulator types into whatever window has the focus. The first pump, whose condition
        // is never true, simply runs the loop for 0.05 s so that the focus change is handled
        // before the key is sent. The second does the same for the key, but callers still wait for
        // its effect.
        List().SetFocus();
        PumpUntil([] { return false; }, 0.05);
        m_input.Char(key, modifiers);
        PumpUntil([] { return false; }, 0.1);
    }

    void Select(const std::string& name)
    {
        // Every row is visited so that an earlier selection is cleared too. The last argument is
        // the mask that limits the change to the selected bit.
        for (long row = 0; row < List().GetItemCount(); ++row)
            List().SetItemState(row, List().GetItemText(row, 0) == name ? wxLIST_STATE_SELECTED : 0,
                                wxLIST_STATE_SELECTED);
        PumpUntil([] { return false; }, 0.1);
    }

    bool Enabled(int id) { return m_frame->GetMenuBar()->IsEnabled(id); }
    // Sends the menu command straight to the frame. ProcessEvent is synchronous, so its handlers
    // have run when this returns.
    void Run(int id)
    {
        wxCommandEvent command(wxEVT_MENU, id);
        m_frame->GetEventHandler()->ProcessEvent(command);
    }

    // Every error the program reports, not shown in a dialog that nobody answers.
    WxLogCapture m_log;
    // As in the program: attention requests yield to a running loop.
    wxGUIEventLoop m_loop;
    // Declared after m_loop and so destroyed before it: the previous loop is made active again
    // while this one still exists.
    wxEventLoopActivator m_activeLoop{&m_loop};
    TempFolder m_temp;
    ServiceRegistryFile m_registry;
    Config m_config;
    const Theme m_theme;
    UpdateCheckCounter m_updateCheck;
    wxUIActionSimulator m_input;
    FakeEditors* m_editors = nullptr;
    // Not owned here: wxWidgets destroys the frame after it is closed.
    MainFrame* m_frame = nullptr;
};

} // namespace

// The steps build on each other: two seeded rules become four rows by pasting, four saved rules by
// applying, and three by deleting. Reordering them changes the counts expected later.
TEST_F(ControlCenterTest, ShowsTheServiceStartsAndStopsItAndCopiesPastesAppliesAndDeletesRules)
{
    ServiceInstance service;
    // Seeded before the frame opens, so its first connection already finds both rules.
    Seed(service, {RunnableRule("1", L"web"), RunnableRule("2", L"mail")});
    PointAt(service.Endpoint());
    Open();

    ASSERT_TRUE(StatusReads("rules: 2", "control center status: connected", "service status: started"))
        << Status(1) << " | " << Status(2) << " | " << Status(3);
    ASSERT_TRUE(PumpUntil([&] { return Window().GetStateKind() == STATE_STARTED && Rows().size() == 2; }));
    EXPECT_EQ((std::map<std::string, std::string>{{"web", "online"}, {"mail", "online"}}), Rows());
    for (long row = 0; row < 2; ++row) {
        EXPECT_TRUE(List().GetItemText(row, 1).StartsWith("tcp://127.0.0.1:")) << List().GetItemText(row, 1);
        EXPECT_TRUE(List().GetItemText(row, 2).StartsWith("tcp://127.0.0.1:")) << List().GetItemText(row, 2);
    }
    EXPECT_TRUE(List().IsEnabled());
    EXPECT_EQ(1, m_updateCheck.starts);
    SaveScreenshot(ScreenshotOfWindow(*m_frame), "main-window-connected.png");

    // The engine, by its keys; the test's own client sees it.
    ServiceAdapter watcher(nullptr, wxString::FromUTF8(service.Endpoint()).ToStdWstring(), 0, 0);
    // Waiting for the started state first gives the next check its meaning: a watcher not yet
    // connected might report "not started" before the stop key was even pressed.
    ASSERT_TRUE(PumpUntil([&] { return watcher.IsConnected() && watcher.IsStarted(); }, 10));
    Press(WXK_F10, wxMOD_CONTROL);
    EXPECT_TRUE(PumpUntil([&] { return !watcher.IsStarted(); }, 10));
    EXPECT_TRUE(PumpUntil([&] { return Status(3) == "service status: stopped"; }, 10));
    EXPECT_TRUE(PumpUntil([&] { return Rows() == std::map<std::string, std::string>{{"web", "stopped"}, {"mail", "stopped"}}; }));
    EXPECT_TRUE(Enabled(ID_COMMAND_START_SERVICE));
    EXPECT_FALSE(Enabled(ID_COMMAND_STOP_SERVICE));
    Press(WXK_F10);
    EXPECT_TRUE(PumpUntil([&] { return watcher.IsStarted(); }, 10));
    EXPECT_TRUE(PumpUntil([&] { return Status(3) == "service status: started"; }, 10));

    // Select All, Copy, Paste: copies under new names, marked added, on the frame's own clipboard.
    Press('A', wxMOD_CONTROL);
    // Copy works on the selection, so both rows must be selected before the key is sent.
    ASSERT_TRUE(PumpUntil([&] { return Window().GetSelectedRuleUuids().size() == 2; }));
    EXPECT_FALSE(Enabled(ID_COMMAND_PASTE_RULES));
    Press('C', wxMOD_CONTROL);
    ASSERT_TRUE(PumpUntil([&] { return !m_frame->GetRuleClipboard().empty(); }));
    EXPECT_TRUE(Enabled(ID_COMMAND_PASTE_RULES));
    Press('V', wxMOD_CONTROL);
    ASSERT_TRUE(PumpUntil([&] { return Rows().size() == 4; }));
    EXPECT_EQ((std::map<std::string, std::string>{
                  {"web", "online"}, {"mail", "online"}, {"web (2)", "added"}, {"mail (2)", "added"}}),
              Rows());
    EXPECT_TRUE(StatusReads("rules: 2", "control center status: connected", "service status: started"))
        << "added rules are not the service's yet";
    EXPECT_TRUE(Enabled(ID_COMMAND_APPLY_CHANGES));
    SaveScreenshot(ScreenshotOfWindow(*m_frame), "main-window-pending-changes.png");

    Press('S', wxMOD_CONTROL);
    // The rules file shows that the changes reached the service and not just the frame's list.
    EXPECT_TRUE(PumpUntil([&] { return CountRules(service.RulesFile()) == 4; }, 10)) << ReadIfPresent(service.RulesFile());
    // std::all_of is true for an empty map, so the number of rows is checked along with their
    // states.
    EXPECT_TRUE(PumpUntil([&] {
        const auto rows = Rows();
        return rows.size() == 4 && std::all_of(rows.begin(), rows.end(), [](const auto& row) { return row.second == "online"; });
    }, 10));
    EXPECT_TRUE(StatusReads("rules: 4", "control center status: connected", "service status: started"));
    EXPECT_TRUE(Window().GetChangeMarks().empty());

    // The View menu sorts by name, and the same command again the other way.
    Run(ID_COMMAND_SORT_BY_NAME);
    const wxString first = List().GetItemText(0, 0);
    Run(ID_COMMAND_SORT_BY_NAME);
    EXPECT_NE(first, List().GetItemText(0, 0));
    // The names in order are "mail", "mail (2)", "web", "web (2)". The second run of the command
    // may sort either way, so the first row may be either end of that order.
    EXPECT_TRUE(List().GetItemText(0, 0) == "web (2)" || List().GetItemText(0, 0) == "mail") << List().GetItemText(0, 0);

    // A double click edits the rule in the editors.
    wxRect rect;
    // GetItemRect answers in the list's client coordinates while the simulator moves in screen
    // coordinates. The point lies 10 pixels into the row at half its height, and the row is looked
    // up by name because sorting has moved it.
    ASSERT_TRUE(List().GetItemRect(RowOf("mail"), rect));
    m_input.MouseMove(List().ClientToScreen(rect.GetPosition() + wxPoint(10, rect.height / 2)));
    PumpUntil([] { return false; }, 0.05);
    m_input.MouseDblClick();
    // No rule was prepared in the fake editors, so EditRule records the request and returns null,
    // as if the edit had been given up.
    EXPECT_TRUE(PumpUntil([&] { return m_editors->edited.size() == 1; }, 2));

    // Deleting an unmarked rule reaches the service at once.
    Select("web (2)");
    // The key is pressed inside the macro because the expected dialog must be registered before it
    // opens. The file falls from four rules to three with no Apply in between.
    wxTEST_DIALOG(
        {
            Press(WXK_DELETE);
            EXPECT_TRUE(PumpUntil([&] { return CountRules(service.RulesFile()) == 3; }, 10));
        },
        wxExpectModal<wxMessageDialog>(wxID_YES).Describe("Delete selected rules?"));
    EXPECT_TRUE(PumpUntil([&] { return Rows().size() == 3 && RowOf("web (2)") < 0; }, 10));
    EXPECT_TRUE(StatusReads("rules: 3", "control center status: connected", "service status: started"));
}

TEST_F(ControlCenterTest, EditsPendingWhileTheServiceIsAwayAreKeptAskedAboutAndAppliedWhenItIsBack)
{
    std::unique_ptr<ServiceInstance> service(new ServiceInstance());
    Seed(*service, {MakeTunnelRule("1", L"web", false), MakeTunnelRule("2", L"mail", false)});
    PointAt(service->Endpoint());
    Open();
    ASSERT_TRUE(StatusReads("rules: 2", "control center status: connected", "service status: started"));
    ASSERT_TRUE(PumpUntil([&] { return Rows().size() == 2; }));
    Press('A', wxMOD_CONTROL);
    Press('C', wxMOD_CONTROL);
    Press('V', wxMOD_CONTROL);
    ASSERT_TRUE(PumpUntil([&] { return Rows().size() == 4; }));
    // A copy of the two marks of the pasted rules, compared after the loss of the service and
    // again after its return.
    const ChangeMarks pending = Window().GetChangeMarks();
    ASSERT_EQ(2u, pending.size());

    // SIGTERM; the third failed poll tells the connection lost.
    ASSERT_EQ(0, service->Stop(5));
    ASSERT_TRUE(StatusReads("", "control center status: disconnected", "service status: unknown", 20));
    EXPECT_EQ(STATE_NOT_CONNECTED, Window().GetStateKind());
    EXPECT_FALSE(List().IsEnabled());
    EXPECT_FALSE(Enabled(ID_COMMAND_APPLY_CHANGES)) << "nothing counts while not connected";
    // Applied anyway (the state panel's link does it): every mark and row stays.
    Window().ApplyChanges();
    EXPECT_EQ(pending, Window().GetChangeMarks());
    EXPECT_EQ(4u, Rows().size());
    SaveScreenshot(ScreenshotOfWindow(*m_frame), "main-window-disconnected.png");

    // Closing asks about the unsaved rules; "No" keeps the frame.
    wxTEST_DIALOG(EXPECT_FALSE(m_frame->Close()), wxExpectModal<ClosingDialog>(false, wxID_CANCEL));
    // A refused close must leave the frame as it was, neither waiting for deletion nor hidden.
    EXPECT_FALSE(wxTheApp->IsScheduledForDestruction(m_frame));
    EXPECT_TRUE(m_frame->IsShown());

    // Back at another port: the changed registry file is read at the next failed poll.
    ServiceInstance back(service->DataFolder(), {});
    // The new instance runs on the old one's data folder, so it comes back with the two saved
    // rules. Its endpoint is known only once it exists, hence the registry file is rewritten here.
    PointAt(back.Endpoint());
    ASSERT_TRUE(StatusReads("rules: 2", "control center status: connected", "service status: started", 20));
    // Two rows come from the service and two are still pending, though the status line counts two
    // rules.
    ASSERT_TRUE(PumpUntil([&] { return Rows().size() == 4; }));
    EXPECT_EQ(pending, Window().GetChangeMarks());
    Press('S', wxMOD_CONTROL);
    EXPECT_TRUE(PumpUntil([&] { return CountRules(back.RulesFile()) == 4; }, 10)) << ReadIfPresent(back.RulesFile());
    EXPECT_TRUE(Window().GetChangeMarks().empty());
    EXPECT_TRUE(StatusReads("rules: 4", "control center status: connected", "service status: started"));
    EXPECT_EQ(1, m_updateCheck.starts) << "once in the run, across the loss and the new connection";
}

TEST_F(ControlCenterTest, ClosingAsksWhileTheServiceRunsUntilTheUserTicksTheQuestionOff)
{
    ServiceInstance service;
    PointAt(service.Endpoint());
    Open();
    ASSERT_TRUE(StatusReads("rules: 0", "control center status: connected", "service status: started"));

    wxTEST_DIALOG(EXPECT_FALSE(m_frame->Close()), wxExpectModal<ClosingDialog>(true, wxID_CANCEL));
    // The tick is stored even though the answer was No. The default of -1 tells a missing entry
    // from a stored 0.
    EXPECT_EQ(0, m_config.ReadLong(Keys::kAskWhenServiceActive, -1));
    EXPECT_TRUE(m_frame->IsShown());
    // Asked no more: the frame closes at once.
    EXPECT_TRUE(m_frame->Close());
    EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(m_frame));
    // The frame is already waiting for deletion, and null keeps the fixture's destructor from
    // closing it again.
    m_frame = nullptr;
    EXPECT_FALSE(m_config.HasEntry(Keys::kAskWhenRulesNotSaved)) << "nothing was pending";
}

TEST_F(ControlCenterTest, AStoppedServiceWithoutChangesClosesAtOnce)
{
    ServiceInstance service;
    PointAt(service.Endpoint());
    Open();
    ASSERT_TRUE(StatusReads("rules: 0", "control center status: connected", "service status: started"));
    Press(WXK_F10, wxMOD_CONTROL);
    // Waits for the frame's own status line, so that the frame knows of the stop before it is
    // asked to close. No dialog is expected below.
    ASSERT_TRUE(PumpUntil([&] { return Status(3) == "service status: stopped"; }, 10));
    EXPECT_TRUE(m_frame->Close());
    EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(m_frame));
    m_frame = nullptr;
}
