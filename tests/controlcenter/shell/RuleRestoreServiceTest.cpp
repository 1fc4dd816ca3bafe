// Restore into the service window against a real korvane-service: the restored rules wait in the model,
// marked, until Apply sends them.

#include "Config.h"
#include "EditedRules.h"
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

#include <gtest/gtest.h>

#include <fstream>

using namespace KorvaneShell;
using namespace KorvaneTest;

namespace {

// A restore needs no editor.
class NoEditors : public RuleEditors
{
public:
    std::unique_ptr<Korvane::Rule> NewRule(ServiceWindow&, NewRuleKind) override { return nullptr; }
    std::unique_ptr<Korvane::Rule> EditRule(ServiceWindow&, const Korvane::Rule&) override { return nullptr; }
    void ManageSslCertificates(ServiceWindow&) override {}
};

} // namespace

// Follows two rules from a backup file through the window's model into the service's rules file.
// The service starts with 01 only, so the first restore meets one known and one unknown UUID.
TEST(RuleRestoreServiceTest, RestoredRulesWaitForApplyAndASecondRestoreModifies)
{
    ToolkitAssertionsFail assertions;
    WxLogCapture log;
    // The activator makes this loop the active one for the length of the test. It is declared
    // after the loop, so it is destroyed first.
    wxGUIEventLoop loop;
    wxEventLoopActivator activeLoop(&loop);
    TempFolder temp;
    ScopedEnvironment registry("KORVANE_REGISTRY_FILE", temp.Child("registry.ini").c_str());
    ServiceInstance service;
    // The file needs the endpoint of the running service and must exist before the window is
    // created, which is given no endpoint itself. The temporary stream closes at the end of the
    // statement, so the text is on disk by then.
    std::ofstream(temp.Child("registry.ini")) << "[SOFTWARE\\Korvane\\Service]\nInstanceEndpoint=" << service.Endpoint()
                                              << "\n";
    {
        Korvane::RuleSet seeded;
        seeded.Append(MakeTunnelRule("01", L"Alpha"));
        ServiceAdapter adapter(wxString::FromUTF8(service.Endpoint()).ToStdWstring());
        ASSERT_TRUE(adapter.UpdateRules(seeded));
    }
    // The backup: the service's rule changed, and one it does not have.
    const std::string backup = temp.Child("rules.zip");
    {
        Korvane::RuleSet saved;
        saved.Append(MakeTunnelRule("01", L"Alpha from the backup"));
        saved.Append(MakeTunnelRule("02", L"Beta"));
        Korvane::BasicString<unsigned char> xml;
        saved.GetXml(xml);
        // An empty string means that the backup was saved; otherwise the text shows up in the
        // failure.
        ASSERT_EQ(L"", SaveRuleBackup(backup, reinterpret_cast<const char*>(xml.GetCStr())));
    }

    Config config(temp.Child("KorCC.ini"));
    const Theme theme;
    NoEditors editors;
    // The frame owns the window as its child, so neither is deleted by hand.
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "restore", wxPoint(0, 0), wxSize(640, 390));
    ServiceWindow* window = new ServiceWindow(frame, "ServiceWindow", config, theme, editors);
    frame->Show();
    // The seeded rule must be in the model before the restore, or 01 would count as unknown and be
    // marked added.
    ASSERT_TRUE(PumpUntil([window] { return window->GetRules().size() == 1; }, 20)) << service.Output();
    const std::string rulesBefore = ReadIfPresent(service.RulesFile());

    const RuleImport import = [window](const Korvane::RuleSet& rules) { return window->ImportRules(rules, true); };
    std::vector<ShownMessage> shown;
    wxTEST_DIALOG(RestoreRules(frame, import), ExpectFile(backup), ExpectMessage(shown));
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ("Successfully restored 2 rule(s).", shown[0].text);
    EXPECT_EQ((ChangeMarks{{RuleUuid("01"), CHANGE_MODIFIED}, {RuleUuid("02"), CHANGE_ADDED}}),
              window->GetChangeMarks());
    EXPECT_EQ(L"Alpha from the backup", std::wstring(window->GetRules().at(RuleUuid("01"))->GetName().GetCStr()));
    // Nothing went to the service.
    PumpUntil([] { return false; }, 0.5);
    // The condition of the pump above never holds, so it runs its full time and an early update
    // would have reached the file by now.
    EXPECT_EQ(rulesBefore, ReadIfPresent(service.RulesFile()));

    wxTEST_DIALOG(RestoreRules(frame, import), ExpectFile(backup), ExpectMessage(shown));
    EXPECT_EQ(2u, window->GetRules().size()) << "taken again under the same UUIDs";
    // 02 came in with the first restore, so it is a known rule now and its mark changes from added
    // to modified.
    EXPECT_EQ((ChangeMarks{{RuleUuid("01"), CHANGE_MODIFIED}, {RuleUuid("02"), CHANGE_MODIFIED}}),
              window->GetChangeMarks());

    // 02 is marked modified although the service has never had it, so Apply must also get such a
    // rule across. The file is read again on each poll until both names are in it.
    window->ApplyChanges();
    EXPECT_TRUE(PumpUntil(
        [&] {
            const std::string rules = ReadIfPresent(service.RulesFile());
            return rules.find("Alpha from the backup") != std::string::npos && rules.find("Beta") != std::string::npos;
        },
        20))
        << ReadIfPresent(service.RulesFile());
    // Destroy() only schedules the deletion of a top-level window. The pump lets it happen while
    // the config, theme and editors that the window was given still exist.
    frame->Destroy();
    PumpUntil([] { return false; }, 0.1);
}
