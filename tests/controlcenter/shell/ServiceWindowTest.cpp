// The service window in a frame against a real korvane-service: the rules it shows, edits that reach the
// service, edits kept while the service is away, the adapter's events and the state they choose.

#include "Config.h"
#include "LogDlg.h"
#include "RuleEditors.h"
#include "RuleModel.h"
#include "ServiceWindow.h"
#include "Theme.h"

#include "FrameTesting.h"
#include "GuiTesting.h"
#include "RuleFixtures.h"
#include "ScopedEnvironment.h"
#include "ServiceInstance.h"
#include "TempFolder.h"
#include "TopLevelWindows.h"
#include "WxLogCapture.h"

#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include <gtest/gtest.h>

#include <fstream>

using namespace KorvaneShell;
using namespace KorvaneTest;

namespace {

// Steps on by one character after a match, so overlapping matches count too: "aa" is found twice
// in "aaa". The callers search for "<TunnelRule " with its trailing space, so a longer tag name
// does not match.
std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Matches a part of a line's text, whatever the level of the line.
bool Logged(const WxLogCapture& log, const std::string& part)
{
    for (const auto& line : log.Lines())
        if (line.text.find(part) != std::string::npos)
            return true;
    return false;
}

// PasteRules takes the XML of a rule set, so the rule is wrapped in a set of one.
wxString XmlOf(const Korvane::TunnelRule& rule)
{
    Korvane::RuleSet set;
    set.Append(rule);
    Korvane::WideString xml;
    set.GetXml(xml);
    return wxString(xml.GetCStr());
}

// A frame holding the window, the registry file naming the service, and the events the window sent up.
class ServiceWindowTest : public ::testing::Test
{
protected:
    // m_temp is declared ahead of the registry variable and the config, both of which take paths
    // from it here. The registry file itself is written later, by PointAt.
    ServiceWindowTest()
        : m_registry("KORVANE_REGISTRY_FILE", m_temp.Child("registry.ini").c_str()), m_config(m_temp.Child("KorCC.ini"))
    {
        // Far ahead of anything the service logs, so that only the test's own log events come.
        m_config.WriteTime(Keys::kLastKnownLogError, int64_t(1) << 40);
        m_config.WriteTime(Keys::kLastKnownLogWarn, int64_t(1) << 40);
    }
    // Runs before the members are destroyed, so the config, theme and editors are still there
    // while the pump completes the deferred deletion of the frame. m_frame is null if Open was not
    // reached.
    ~ServiceWindowTest() override
    {
        if (m_frame != nullptr)
            m_frame->Destroy();
        PumpUntil([] { return false; }, 0.1);
    }

    // Replaces the whole file, so a second call names another service. The stream is a temporary
    // that closes at the end of the statement, so the text is written out on return.
    void PointAt(const std::string& endpoint)
    {
        std::ofstream(m_temp.Child("registry.ini")) << "[SOFTWARE\\Korvane\\Service]\nInstanceEndpoint=" << endpoint
                                                    << "\n";
    }

    // The handler is bound before the window is created, so an event sent up during construction
    // would not be missed. Call PointAt first, so that the endpoint is there to be read.
    void Open()
    {
        m_frame = new wxFrame(nullptr, wxID_ANY, "Service window test", wxPoint(0, 0), wxSize(640, 390));
        m_frame->Bind(SERVICE_WINDOW_EVENT, [this](ServiceWindow::Event& event) { m_events.push_back(event.GetId()); });
        m_window = new ServiceWindow(m_frame, "ServiceWindow", m_config, m_theme, m_editors);
        m_frame->Show();
    }

    bool WaitForState(StateKind kind) { return PumpUntil([&] { return m_window->GetStateKind() == kind; }); }
    // Accepts started as well as stopped, since the callers do not depend on which one the service
    // reports. Pending changes and log marks give other states, so this times out and returns
    // false while they stand.
    bool Connected()
    {
        return PumpUntil([&] {
            const StateKind kind = m_window->GetStateKind();
            return kind == STATE_STARTED || kind == STATE_STOPPED;
        });
    }
    // The window takes ownership of the queued event and handles it only when the loop runs, hence
    // the pump before the caller looks at the state.
    void Post(ServiceAdapter::EventId id)
    {
        wxQueueEvent(m_window, new ServiceAdapter::Event(id));
        PumpUntil([] { return false; }, 0.05);
    }

    // After the list has painted its rows again.
    void Shoot(const std::string& name)
    {
        m_frame->Refresh();
        PumpUntil([] { return false; }, 0.3);
        SaveScreenshot(ScreenshotOfWindow(*m_frame), name);
    }

    // Exactly the rows of these names selected.
    void Select(const std::set<std::wstring>& names)
    {
        RuleListCtrl& list = m_window->GetRuleList();
        for (long row = 0; row < list.GetItemCount(); ++row) {
            // Rows are found by the text of their first column. A row that is not named gets its
            // selection cleared, so nothing is left over from an earlier call.
            const bool wanted = names.count(list.GetItemText(row).ToStdWstring()) != 0;
            list.SetItemState(row, wanted ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
        }
        // Fails on a name that has no row and on two rows that share one name.
        ASSERT_EQ(names.size(), m_window->GetSelectedRuleUuids().size());
    }

    // Every error the window reports, not shown in a dialog that nobody answers.
    WxLogCapture m_log;
    // As in the program: the window's attention requests yield to a running loop.
    wxGUIEventLoop m_loop;
    // Keeps m_loop the active loop for the fixture's lifetime. It is declared after m_loop, so it
    // lets go of the loop before the loop is destroyed.
    wxEventLoopActivator m_activeLoop{&m_loop};
    TempFolder m_temp;
    ScopedEnvironment m_registry;
    Config m_config;
    Theme m_theme;
    // Hands out the rule put into prepared instead of opening a dialog, and records the kinds and
    // UUIDs it was asked for.
    FakeEditors m_editors;
    wxFrame* m_frame = nullptr;
    ServiceWindow* m_window = nullptr;
    std::vector<int> m_events;
};

} // namespace

TEST_F(ServiceWindowTest, ShowsTheServicesRulesAndSendsPastedAppliedAndDeletedRules)
{
    ServiceInstance service;
    // Disabled: the engine binds nothing for them.
    Seed(service, {MakeTunnelRule("1", L"web", false), MakeTunnelRule("2", L"mail", false)});
    PointAt(service.Endpoint());
    Open();
    // Nothing has pumped the loop since Open, so the window is still in its first state.
    EXPECT_EQ(STATE_CONNECTING, m_window->GetStateKind());
    // Both are waited for, because the checks below need the rules in the model and a settled
    // state.
    ASSERT_TRUE(PumpUntil([&] { return m_window->GetRules().size() == 2; }));
    ASSERT_TRUE(Connected());
    EXPECT_NE(m_events.end(), std::find(m_events.begin(), m_events.end(), ServiceWindow::ID_CONNECTION_CHANGED));
    EXPECT_NE(m_events.end(), std::find(m_events.begin(), m_events.end(), ServiceWindow::ID_RULES_CHANGED));
    // The state panel keeps a margin of 10 on both sides: a client width of 640 makes it 620 wide,
    // at a fixed height of 40.
    EXPECT_EQ(wxRect(10, 10, m_window->GetClientSize().GetWidth() - 20, 40),
              m_window->FindWindow("ServiceState")->GetRect());

    // Pasting the window's own rules adds copies instead of overwriting the originals. The copies
    // get a number after the name, so two rules become four with two marks.
    EXPECT_EQ(2u, m_window->PasteRules(m_window->GetRuleSet()));
    EXPECT_EQ(STATE_CHANGED, m_window->GetStateKind());
    ASSERT_EQ(4u, m_window->GetRules().size());
    std::set<std::wstring> names;
    for (const auto& mark : m_window->GetChangeMarks()) {
        EXPECT_EQ(CHANGE_ADDED, mark.second);
        names.insert(m_window->GetRules().at(mark.first)->GetName().GetCStr());
    }
    EXPECT_EQ((std::set<std::wstring>{L"web (2)", L"mail (2)"}), names);

    // No pump stands between this call and the reading of the file, so the rules must have reached
    // the service's file when ApplyChanges returns.
    m_window->ApplyChanges();
    EXPECT_TRUE(m_window->GetChangeMarks().empty());
    EXPECT_EQ(4u, Count(ReadIfPresent(service.RulesFile()), "<TunnelRule ")) << ReadIfPresent(service.RulesFile());
    ASSERT_TRUE(Connected()) << "the state follows the applied marks";
    Shoot("service-window-connected.png");

    // Unmarked rules go to the service at once.
    wxTEST_DIALOG(m_window->DeleteAllRules(), wxExpectModal<wxMessageDialog>(wxID_NO));
    EXPECT_EQ(4u, Count(ReadIfPresent(service.RulesFile()), "<TunnelRule ")) << "No keeps them";
    // The hook answers the question and fails the test if the expected dialog does not come. Yes
    // deletes on the service directly, without marks, while the window's own list may need the
    // loop to run before it is empty.
    wxTEST_DIALOG(m_window->DeleteAllRules(), wxExpectModal<wxMessageDialog>(wxID_YES));
    EXPECT_EQ(0u, Count(ReadIfPresent(service.RulesFile()), "<TunnelRule "));
    EXPECT_TRUE(m_window->GetChangeMarks().empty());
    EXPECT_TRUE(PumpUntil([&] { return m_window->GetRules().empty(); }));
}

TEST_F(ServiceWindowTest, EditsMadeWhileTheServiceIsAwayAreKeptUntilItIsBackAtAnotherEndpoint)
{
    std::unique_ptr<ServiceInstance> service(new ServiceInstance());
    Seed(*service, {MakeTunnelRule("1", L"web", false)});
    PointAt(service->Endpoint());
    Open();
    ASSERT_TRUE(PumpUntil([&] { return m_window->GetRules().size() == 1; }));
    ASSERT_TRUE(Connected());
    m_window->PasteRules(m_window->GetRuleSet());
    // A copy, to compare with the marks after the failed apply.
    const ChangeMarks pasted = m_window->GetChangeMarks();
    ASSERT_EQ(1u, pasted.size());

    // Checked beforehand, so that the request seen later can only have come after the service
    // stopped.
    EXPECT_FALSE(AsksForAttention("Service window test"));
    service->Stop();
    ASSERT_TRUE(WaitForState(STATE_NOT_CONNECTED));
    EXPECT_TRUE(PumpUntil([] { return AsksForAttention("Service window test"); })) << "the connection was lost";
    // The apply cannot reach the service. It logs an error and keeps the added mark, so the same
    // edit can be sent again later.
    m_window->ApplyChanges();
    EXPECT_EQ(pasted, m_window->GetChangeMarks()) << "the marks of what did not arrive stay";
    EXPECT_EQ(2u, m_window->GetRules().size());
    EXPECT_TRUE(Logged(m_log, "Could not connect to Korvane service"));

    // The editor will hand back this rule. With no service to take it, it stays in the model as
    // added: one rule of the service, one pasted and one new make three.
    m_editors.prepared = CopyRule(MakeTunnelRule("9", L"new while away", false));
    m_window->NewAdvancedRule();
    ASSERT_EQ(1u, m_editors.kinds.size());
    EXPECT_EQ(RuleEditors::NewRuleKind::Advanced, m_editors.kinds[0]);
    EXPECT_EQ(CHANGE_ADDED, m_window->GetChangeMarks().at(RuleUuid("9"))) << "a rule the service did not take";
    EXPECT_EQ(3u, m_window->GetRules().size());
    Shoot("service-window-disconnected.png");

    // Back on another port: the registry is read again at the next failed poll.
    ServiceInstance back(service->DataFolder(), {});
    // Only now is the new endpoint known. The marks survive the reconnection, so the state to wait
    // for is the changed one; Connected would not come true here.
    PointAt(back.Endpoint());
    ASSERT_TRUE(PumpUntil([&] { return m_window->GetStateKind() == STATE_CHANGED; }, 10));
    EXPECT_EQ(wxString::FromUTF8(back.Endpoint()).ToStdWstring(), m_window->GetService().GetEndpoint());
    // The new instance runs on the data folder of the stopped one and so still has the first rule;
    // the two added rules are laid over it.
    EXPECT_EQ(3u, m_window->GetRules().size()) << "the service's rule with the kept ones";
    m_window->ApplyChanges();
    EXPECT_TRUE(m_window->GetChangeMarks().empty());
    EXPECT_EQ(3u, Count(ReadIfPresent(back.RulesFile()), "<TunnelRule "));
}

TEST_F(ServiceWindowTest, LogEventsChooseTheStateUnlessPendingChangesOrTheLogWindowStand)
{
    ServiceInstance service;
    PointAt(service.Endpoint());
    Open();
    ASSERT_TRUE(Connected());
    // The state without marks, started or stopped, to which the window has to return once the log
    // marks are cleared.
    const StateKind calm = m_window->GetStateKind();

    EXPECT_FALSE(AsksForAttention("Service window test"));
    Post(ServiceAdapter::ID_LOG_NEW_WARNING);
    EXPECT_EQ(STATE_NEW_WARNING, m_window->GetStateKind());
    EXPECT_TRUE(PumpUntil([] { return AsksForAttention("Service window test"); }));
    Post(ServiceAdapter::ID_LOG_NEW_ERROR);
    EXPECT_EQ(STATE_NEW_ERROR, m_window->GetStateKind()) << "an error outranks a warning";
    // The other order: a warning that comes after an error must not lower the state.
    Post(ServiceAdapter::ID_LOG_NEW_WARNING);
    EXPECT_EQ(STATE_NEW_ERROR, m_window->GetStateKind());
    // Earlier events are dropped, so that the comparison below sees just what this one post sends
    // up.
    m_events.clear();
    Post(ServiceAdapter::ID_STARTED_CHANGED);
    EXPECT_EQ(STATE_NEW_ERROR, m_window->GetStateKind());
    EXPECT_EQ(std::vector<int>{ServiceWindow::ID_SERVICE_STARTED_CHANGED}, m_events) << "queued to the parent";
    m_window->ClearLogMarks();
    EXPECT_EQ(calm, m_window->GetStateKind());

    // Pending changes stand; the error shows once they are gone.
    m_window->PasteRules(XmlOf(MakeTunnelRule("5", L"pasted", false)));
    ASSERT_EQ(STATE_CHANGED, m_window->GetStateKind());
    // The error is remembered behind the pending change, which is why cancelling the change leads
    // to the error state and not back to calm.
    Post(ServiceAdapter::ID_LOG_NEW_ERROR);
    EXPECT_EQ(STATE_CHANGED, m_window->GetStateKind());
    m_window->CancelChanges();
    EXPECT_EQ(STATE_NEW_ERROR, m_window->GetStateKind());
    EXPECT_TRUE(m_window->GetRules().empty()) << "the pasted rule is gone with its mark";

    // While the log window is open, log events change nothing; opening it clears the marks.
    m_window->ShowLog();
    ASSERT_NE(nullptr, m_window->GetLogWindow());
    EXPECT_TRUE(m_window->GetLogWindow()->IsShown());
    EXPECT_EQ(calm, m_window->GetStateKind());
    Post(ServiceAdapter::ID_LOG_NEW_ERROR);
    Post(ServiceAdapter::ID_LOG_NEW_WARNING);
    Post(ServiceAdapter::ID_LOG_SIZE_CHANGED);
    EXPECT_EQ(calm, m_window->GetStateKind());
    m_window->GetLogWindow()->Close();
    EXPECT_TRUE(PumpUntil([&] { return m_window->GetLogWindow() == nullptr; })) << "its event destroys it";
    m_window->ClearLogMarks();
    EXPECT_EQ(calm, m_window->GetStateKind()) << "no flag was raised meanwhile";
}

TEST_F(ServiceWindowTest, InvalidPastedXmlIsLoggedVerbatimAndChangesNothing)
{
    ServiceInstance service;
    PointAt(service.Endpoint());
    Open();
    ASSERT_TRUE(Connected());
    // Counted after connecting, so that lines logged earlier do not matter and the paste has to
    // add exactly one.
    const std::size_t before = m_log.Lines().size();
    wxString xml = XmlOf(MakeTunnelRule("1", L"web", false));
    // Replace returns the number of replacements, so the 1 proves that the XML really was spoilt.
    // The percent sequence has to come out of the log unchanged, so the message may not be taken
    // as a format string.
    ASSERT_EQ(1u, xml.Replace("IsEnabled=\"false\"", "IsEnabled=\"%s%n\""));
    EXPECT_EQ(0u, m_window->PasteRules(xml));
    EXPECT_TRUE(m_window->GetChangeMarks().empty());
    EXPECT_TRUE(m_window->GetRules().empty());
    ASSERT_EQ(before + 1, m_log.Lines().size());
    EXPECT_EQ(wxLOG_Error, m_log.Lines().back().level);
    EXPECT_NE(std::string::npos, m_log.Lines().back().text.find("%s%n")) << m_log.Lines().back().text;
}

TEST_F(ServiceWindowTest, CommandsOnTheSelectedRules)
{
    ServiceInstance service;
    Seed(service, {MakeTunnelRule("1", L"a", false), MakeTunnelRule("2", L"b", false), MakeTunnelRule("3", L"c", false)});
    PointAt(service.Endpoint());
    Open();
    // Select works on the rows of the list, so the list is waited for as well as the model.
    ASSERT_TRUE(PumpUntil([&] { return m_window->GetRules().size() == 3 && m_window->GetRuleList().GetItemCount() == 3; }));
    ASSERT_TRUE(Connected());
    // Looks the rule up anew on each call, since an update may replace the rule objects. The UUID
    // must be in the model, or at fails.
    const auto rule = [&](const char* tail) -> const Korvane::Rule& { return *m_window->GetRules().at(RuleUuid(tail)); };

    Select({L"a", L"b"});
    EXPECT_EQ(2u, m_window->CountSelectedDisabled(m_window->GetSelectedRuleUuids()));
    m_window->EnableSelectedRules();
    EXPECT_TRUE(PumpUntil([&] { return rule("1").IsEnabled() && rule("2").IsEnabled(); }));
    EXPECT_FALSE(rule("3").IsEnabled());

    // b restored from a backup: marked modified.
    Korvane::RuleSet backup;
    backup.Append(MakeTunnelRule("2", L"b restored", true));
    // The UUID decides, not the name: the backup's rule has the UUID of b, so it takes the place
    // of b and is marked modified, not added.
    m_window->ImportRules(backup, true);
    ASSERT_EQ((ChangeMarks{{RuleUuid("2"), CHANGE_MODIFIED}}), m_window->GetChangeMarks());
    Select({L"a", L"b restored"});
    // One command, two ways. Rule a carries no mark and is deleted on the service, while b carries
    // one, which only turns to deleted; b stays in the list until the change is applied.
    wxTEST_DIALOG(m_window->DeleteSelectedRules(), wxExpectModal<wxMessageDialog>(wxID_YES));
    EXPECT_EQ((ChangeMarks{{RuleUuid("2"), CHANGE_DELETED}}), m_window->GetChangeMarks());
    EXPECT_EQ(std::string::npos, ReadIfPresent(service.RulesFile()).find("7A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B0001"))
        << "the unmarked rule is deleted on the service at once";
    EXPECT_TRUE(PumpUntil([&] { return m_window->GetRules().count(RuleUuid("1")) == 0; }));

    // A rule marked deleted can still be selected. The set holds just the selection, so rule 2 is
    // found in it and rule 3 is not.
    Select({L"b restored"});
    EXPECT_NE(wxNOT_FOUND, m_window->GetSelectedRuleSet().Find("7A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B0002"));
    EXPECT_EQ(wxNOT_FOUND, m_window->GetSelectedRuleSet().Find("7A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B0003"));
    m_editors.prepared = CopyRule(MakeTunnelRule("2", L"b edited locally", false));
    // The edit leaves the deleted mark standing, so the deletion is still what an apply sends, as
    // happens further down.
    m_window->EditRule();
    EXPECT_EQ(L"b edited locally", std::wstring(rule("2").GetName().GetCStr())) << "a marked rule changes locally";
    EXPECT_EQ(CHANGE_DELETED, m_window->GetChangeMarks().at(RuleUuid("2")));

    Select({L"c"});
    m_editors.prepared = CopyRule(MakeTunnelRule("3", L"c edited", false));
    // Rule c has no mark, so the edit goes straight to the service and leaves none behind; the
    // model may show it only after an update.
    m_window->EditRule();
    EXPECT_EQ((std::vector<std::wstring>{RuleUuid("2"), RuleUuid("3")}), m_editors.edited);
    EXPECT_NE(std::string::npos, ReadIfPresent(service.RulesFile()).find("c edited")) << "an unmarked one is sent";
    EXPECT_TRUE(PumpUntil([&] { return std::wstring(rule("3").GetName().GetCStr()) == L"c edited"; }));
    EXPECT_EQ(0u, m_window->GetChangeMarks().count(RuleUuid("3")));

    // Only the selected rule's deletion goes out.
    m_window->PasteRules(XmlOf(MakeTunnelRule("4", L"pasted", false)));
    ASSERT_EQ(2u, m_window->GetChangeMarks().size());
    Shoot("service-window-pending.png");
    Select({L"b edited locally"});
    // Two marks stand, the deletion of rule 2 and the added rule 4. With only rule 2 selected, the
    // added one has to be left over.
    m_window->ApplySelectedChanges();
    EXPECT_TRUE(PumpUntil([&] { return m_window->GetRules().count(RuleUuid("2")) == 0; }));
    ASSERT_EQ(1u, m_window->GetChangeMarks().size());
    EXPECT_EQ(CHANGE_ADDED, m_window->GetChangeMarks().begin()->second);

    Select({L"pasted"});
    m_window->CancelSelectedChanges();
    EXPECT_TRUE(m_window->GetChangeMarks().empty());
    // Rule 1 was deleted, the deletion of rule 2 was applied and rule 4 was cancelled, so only
    // rule 3 remains, here and in the service's file.
    EXPECT_EQ(1u, m_window->GetRules().size()) << "the pasted rule is gone";
    EXPECT_NE(STATE_CHANGED, m_window->GetStateKind());
    EXPECT_EQ(1u, Count(ReadIfPresent(service.RulesFile()), "<TunnelRule "));
}
