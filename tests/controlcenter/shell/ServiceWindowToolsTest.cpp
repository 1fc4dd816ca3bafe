// The service window's restore and log viewer against a real korvane-service: restored rules wait in the
// model, marked, until Apply sends them; the viewer follows the log through the window's events.

#include "Config.h"
#include "EditedRules.h"
#include "LogDlg.h"
#include "RuleBackupCommands.h"
#include "RuleEditors.h"
#include "ServiceWindow.h"
#include "Theme.h"

#include "DialogExpectations.h"
#include "GuiTesting.h"
#include "RuleFixtures.h"
#include "ScopedEnvironment.h"
#include "ServiceInstance.h"
#include "TempFolder.h"
#include "WxLogCapture.h"

#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <fstream>

using namespace KorvaneShell;
using namespace KorvaneTest;

namespace {

// The restore and the viewer need no editor.
class NoEditors : public RuleEditors
{
public:
    std::unique_ptr<Korvane::Rule> NewRule(ServiceWindow&, NewRuleKind) override { return nullptr; }
    std::unique_ptr<Korvane::Rule> EditRule(ServiceWindow&, const Korvane::Rule&) override { return nullptr; }
    void ManageSslCertificates(ServiceWindow&) override {}
};

// The service, the registry naming it, and the window in a frame once Open is called.
class ServiceWindowToolsTest : public ::testing::Test
{
protected:
    // The body needs the endpoint of the running service, which exists by then because members are
    // initialised first, with temp ahead of those that take paths from it. The registry file is
    // complete before Open, so a test has only its rules to seed.
    ServiceWindowToolsTest()
        : m_registry("KORVANE_REGISTRY_FILE", temp.Child("registry.ini").c_str()), config(temp.Child("KorCC.ini"))
    {
        std::ofstream(temp.Child("registry.ini"))
            << "[SOFTWARE\\Korvane\\Service]\nInstanceEndpoint=" << service.Endpoint() << "\n";
    }
    // The pump runs while the config, the editors and the service still exist, since members are
    // destroyed after this body.
    ~ServiceWindowToolsTest() override
    {
        if (frame != nullptr)
            frame->Destroy();
        PumpUntil([] { return false; }, 0.1);
    }

    void Open()
    {
        frame = new wxFrame(nullptr, wxID_ANY, "service window tools", wxPoint(0, 0), wxSize(640, 390));
        window = new ServiceWindow(frame, "ServiceWindow", config, m_theme, m_editors);
        frame->Show();
    }

    ToolkitAssertionsFail m_assertions;
    WxLogCapture m_log;
    // As in the program: the window's attention requests yield to a running loop.
    wxGUIEventLoop m_loop;
    // Declared after m_loop, so that it lets go of the loop before the loop is destroyed.
    wxEventLoopActivator m_activeLoop{&m_loop};
    TempFolder temp;
    ServiceInstance service;
    ScopedEnvironment m_registry;
    Config config;
    const Theme m_theme;
    NoEditors m_editors;
    wxFrame* frame = nullptr;
    ServiceWindow* window = nullptr;
};

} // namespace

TEST_F(ServiceWindowToolsTest, RestoredRulesWaitForApplyAndASecondRestoreModifies)
{
    {
        // Seeds through an adapter of its own, in a block that ends it before the window opens.
        Korvane::RuleSet seeded;
        seeded.Append(MakeTunnelRule("01", L"Alpha"));
        ServiceAdapter adapter(wxString::FromUTF8(service.Endpoint()).ToStdWstring());
        ASSERT_TRUE(adapter.UpdateRules(seeded));
    }
    // The backup: the service's rule changed, and one it does not have.
    const std::string backup = temp.Child("rules.zip");
    {
        // Rule 01 keeps its UUID under another name and 02 is new to the service, so one restore
        // covers both a modified and an added rule.
        Korvane::RuleSet saved;
        saved.Append(MakeTunnelRule("01", L"Alpha from the backup"));
        saved.Append(MakeTunnelRule("02", L"Beta"));
        // GetXml fills a string of unsigned bytes here, hence the cast to the char that the backup
        // takes.
        Korvane::BasicString<unsigned char> xml;
        saved.GetXml(xml);
        ASSERT_EQ(L"", SaveRuleBackup(backup, reinterpret_cast<const char*>(xml.GetCStr())));
    }

    Open();
    ASSERT_TRUE(PumpUntil([this] { return window->GetRules().size() == 1; }, 20)) << service.Output();
    // Read once the window has the rule, as the reference that shows the restore leaving the
    // service's file alone.
    const std::string rulesBefore = ReadIfPresent(service.RulesFile());

    // Binds the window's import to the form that RestoreRules takes, so the restored rules end up
    // in the window's model.
    const RuleImport import = [this](const Korvane::RuleSet& rules) { return window->ImportRules(rules, true); };
    std::vector<ShownMessage> shown;
    // The expectations are met in order: first the file dialog, answered with the backup, then the
    // message, whose text is kept in shown.
    wxTEST_DIALOG(RestoreRules(frame, import), ExpectFile(backup), ExpectMessage(shown));
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ("Successfully restored 2 rule(s).", shown[0].text);
    EXPECT_EQ((ChangeMarks{{RuleUuid("01"), CHANGE_MODIFIED}, {RuleUuid("02"), CHANGE_ADDED}}),
              window->GetChangeMarks());
    EXPECT_EQ(L"Alpha from the backup", std::wstring(window->GetRules().at(RuleUuid("01"))->GetName().GetCStr()));
    // Nothing went to the service.
    PumpUntil([] { return false; }, 0.5);
    // The pump before this gives a rule sent too early half a second to reach the file.
    EXPECT_EQ(rulesBefore, ReadIfPresent(service.RulesFile()));

    wxTEST_DIALOG(RestoreRules(frame, import), ExpectFile(backup), ExpectMessage(shown));
    EXPECT_EQ(2u, window->GetRules().size()) << "taken again under the same UUIDs";
    // Rule 02 turns from added to modified, because it is in the model by now although the service
    // still lacks it. The mark follows what the model holds, not what the service holds.
    EXPECT_EQ((ChangeMarks{{RuleUuid("01"), CHANGE_MODIFIED}, {RuleUuid("02"), CHANGE_MODIFIED}}),
              window->GetChangeMarks());

    window->ApplyChanges();
    // Both names have to be in the file at the same reading, so a half-written result does not end
    // the wait.
    EXPECT_TRUE(PumpUntil(
        [&] {
            const std::string rules = ReadIfPresent(service.RulesFile());
            return rules.find("Alpha from the backup") != std::string::npos && rules.find("Beta") != std::string::npos;
        },
        20))
        << ReadIfPresent(service.RulesFile());
}

TEST_F(ServiceWindowToolsTest, TheLogViewerFollowsTheEngineAndClosesOnF2)
{
    Open();
    ASSERT_TRUE(PumpUntil([this] { return window->GetService().IsConnected(); }, 20)) << service.Output();

    window->ShowLog();
    LogDlg* viewer = dynamic_cast<LogDlg*>(window->GetLogWindow());
    ASSERT_NE(nullptr, viewer);
    ASSERT_TRUE(PumpUntil([viewer] { return viewer->IsShownOnScreen(); }));
    EXPECT_EQ("Korvane service log", viewer->GetTitle());
    wxListCtrl& list = viewer->GetList();
    // The viewer opens with log rows already in it, but no more than 100.
    ASSERT_GT(list.GetItemCount(), 0);
    EXPECT_LE(list.GetItemCount(), 100);
    const long shown = list.GetItemCount();
    // The selected first row is the probe: appending keeps it, whereas clearing and refilling the
    // list would lose it.
    list.SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);

    // The engine stopped and started: the next poll appends rows, no rebuild drops the selection.
    window->StopService();
    EXPECT_TRUE(PumpUntil([&] { return list.GetItemCount() > shown; }, 20));
    EXPECT_EQ(wxLIST_STATE_SELECTED, list.GetItemState(0, wxLIST_STATE_SELECTED));
    // Counted again, so that the rows of the stop cannot pass for rows of the start.
    const long stopped = list.GetItemCount();
    window->StartService();
    EXPECT_TRUE(PumpUntil([&] { return list.GetItemCount() > stopped; }, 20));
    EXPECT_EQ(wxLIST_STATE_SELECTED, list.GetItemState(0, wxLIST_STATE_SELECTED));

    // Simulated keys go to the window that has the focus, so the viewer comes to the front and its
    // list takes the focus first.
    viewer->Raise();
    list.SetFocus();
    wxUIActionSimulator keys;
    keys.Char(WXK_F2);
    // Asked of the window and not of the viewer, whose pointer may no longer be used once the
    // dialog is destroyed.
    EXPECT_TRUE(PumpUntil([this] { return window->GetLogWindow() == nullptr; })) << "F2 closes it";
}
