/*
 * Exercises the common part of the rule editors through a minimal dialog derived from RuleDlg. The
 * base class lays out the name, the enabled box and the error treatment, calls the derived class
 * for its content, and on OK validates the fields, calls Save and decides between OK and Cancel.
 * Handlers queued with script.Drive act inside ShowModal, so flags on the test dialog have to be
 * set before it. Afterwards the tests compare the edited rule, the number of saves and the
 * template settings that were written.
 */
#include "RuleDlg.h"

#include "EditorDialogTest.h"
#include "GuiTesting.h"
#include "Validators.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

using namespace KorvaneTest;

namespace {

// The smallest rule editor: one host field as its content, a save that reports as told.
class TestRuleDlg : public RuleDlg
{
public:
    // Starts from an empty tunnel rule owned by the dialog. A test can replace it with a further
    // SetRule before the dialog is shown.
    TestRuleDlg(EditorEnvironment& environment) : RuleDlg("Test rule", environment, nullptr)
    {
        SetRule(std::unique_ptr<Korvane::Rule>(new Korvane::TunnelRule()));
    }
    TestRuleDlg(EditorEnvironment& environment, const Korvane::Rule& rule)
        : RuleDlg("Test rule", environment, nullptr, rule)
    {
    }

    // Counts its calls, because the controls must be built once however the dialog is opened. The
    // host validator is what lets a test make OK fail.
    wxSizer* CreateControlContent() override
    {
        ++contentBuilt;
        wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticText(this, wxID_ANY, "Host:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
        host = new wxTextCtrl(this, wxID_ANY, "localhost", wxDefaultPosition, wxDefaultSize, 0, HostValidator(false));
        row->Add(host, 1);
        return row;
    }
    // Null leaves the whole treatment choice out of the dialog.
    wxSizer* CreateControlOptions() override { return wizardLike ? nullptr : RuleDlg::CreateControlOptions(); }
    wxSizer* CreateControlExtraButtons() override
    {
        if (!wizardLike)
            return nullptr;
        wxBoxSizer* extra = new wxBoxSizer(wxHORIZONTAL);
        extra->Add(new wxButton(this, wxID_ANY, "Advanced mode..."));
        return extra;
    }
    wxString GetHelpTopic() const override { return "dialogs/test-rule"; }
    // The return value tells the base class whether the derived part changed anything. It does not
    // signal success: false with nothing else edited makes OK end as Cancel.
    bool Save(Korvane::Rule& rule) override
    {
        ++saves;
        savedUuid = rule.GetUuid().GetCStr();
        return saveReports;
    }

    using RuleDlg::SetChanged;

    // As the wizard: no treatment choice, a button beside the standard ones.
    bool wizardLike = false;
    int contentBuilt = 0;
    int saves = 0;
    bool saveReports = false;
    std::wstring savedUuid;
    // A child window, so the dialog deletes it. Null until the controls are built.
    wxTextCtrl* host = nullptr;
};

// Finds a control of the base dialog by its id. A wrong id or type records a failure but does not
// stop the test, and the reference is then unusable, so ask only for controls that the dialog
// shows.
template <typename Control>
Control& Shared(wxWindow& dialog, int id)
{
    auto* control = dynamic_cast<Control*>(dialog.FindWindow(id));
    EXPECT_NE(control, nullptr) << id;
    return *control;
}

} // namespace

class RuleDlgTest : public EditorDialogTest
{
};

TEST_F(RuleDlgTest, ANewRuleShowsTheSharedBoxesAndStoresItsTemplatesOnOk)
{
    // Stored before the dialog exists, so that the treatment "warning" and the unticked box seen
    // below come from the templates.
    environment.settings.texts["/Rule/Template/ErrorTreatment"] = L"warning";
    environment.settings.bools["/Rule/Template/IsEnabled"] = false;
    TestRuleDlg dialog(environment);
    script.Drive("Test rule", [&](wxDialog& shown) {
        for (const char* label :
             {"General", "Activate after creation", "Name:", "Options", "Treat errors as:", "Host:"})
            EXPECT_NE(FindLabelled(shown, label), nullptr) << label;
        auto& name = Shared<wxTextCtrl>(shown, RuleDlg::ID_RULE_NAME);
        EXPECT_EQ(name.GetToolTipText(), "Name will be displayed in the rule list, can be empty.");
        auto& treatment = Shared<wxChoice>(shown, RuleDlg::ID_RULE_ERROR_TREATMENT);
        EXPECT_EQ(treatment.GetCount(), 3u);
        EXPECT_EQ(treatment.GetString(0), "information");
        EXPECT_EQ(treatment.GetString(2), "error");
        EXPECT_EQ(treatment.GetStringSelection(), "warning");
        EXPECT_EQ(treatment.GetToolTipText(),
                  "Allows to specify which type of log error will be added if outcomig connection failed.");
        EXPECT_FALSE(Shared<wxCheckBox>(shown, RuleDlg::ID_RULE_ENABLED).GetValue());
        SaveDialogScreenshot(shown, "RuleDlg-new");
        // Neither call sends an event, so the dialog has to read the controls when OK is clicked.
        // Index 0 is "information", which ends up both in the rule and in the template.
        name.ChangeValue("web server");
        treatment.SetSelection(0);
        ClickButton(shown, wxID_OK);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(dialog.contentBuilt, 1);
    EXPECT_EQ(dialog.saves, 1);
    EXPECT_STREQ(dialog.GetRule().GetName().GetCStr(), L"web server");
    EXPECT_FALSE(dialog.GetRule().IsEnabled());
    EXPECT_EQ(dialog.GetRule().GetErrorsTreatment(), Korvane::Rule::ERRORS_TREATMENT_INFO);
    EXPECT_EQ(environment.settings.texts["/Rule/Template/ErrorTreatment"], L"information");
    EXPECT_EQ(environment.settings.written,
              (std::vector<std::string>{"/Rule/Template/IsEnabled", "/Rule/Template/ErrorTreatment"}));
    EXPECT_TRUE(Warnings().empty());
}

// OK without a change ends with wxID_CANCEL, so callers can take wxID_OK as "something changed".
// Save runs in both passes, since only its result can tell whether the derived part changed. For
// an existing rule just the treatment template is written, even though the enabled box is what was
// edited.
TEST_F(RuleDlgTest, AnEditedRuleUnchangedEndsWithCancelAndChangedKeepsItsUuid)
{
    Korvane::TunnelRule rule;
    rule.SetName(L"mail");
    rule.Enable(false);
    for (const bool edit : {false, true}) {
        SCOPED_TRACE(edit);
        // The environment is shared by both passes, so the record is emptied to count the writes
        // of this pass alone.
        environment.settings.written.clear();
        TestRuleDlg dialog(environment, rule);
        script.Drive("Test rule", [&](wxDialog& shown) {
            EXPECT_NE(FindLabelled(shown, "Enabled"), nullptr);
            EXPECT_EQ(FindLabelled(shown, "Activate after creation"), nullptr);
            EXPECT_EQ(Shared<wxTextCtrl>(shown, RuleDlg::ID_RULE_NAME).GetValue(), "mail");
            EXPECT_FALSE(Shared<wxCheckBox>(shown, RuleDlg::ID_RULE_ENABLED).GetValue());
            if (edit)
                Shared<wxCheckBox>(shown, RuleDlg::ID_RULE_ENABLED).SetValue(true);
            ClickButton(shown, wxID_OK);
        });
        EXPECT_EQ(dialog.ShowModal(), edit ? wxID_OK : wxID_CANCEL);
        EXPECT_EQ(dialog.savedUuid, rule.GetUuid().GetCStr()) << "the save sees a copy of the same rule";
        EXPECT_EQ(dialog.GetRule().GetUuid(), rule.GetUuid());
        EXPECT_EQ(dialog.GetRule().IsEnabled(), edit);
        EXPECT_EQ(environment.settings.written,
                  edit ? std::vector<std::string>{"/Rule/Template/ErrorTreatment"} : std::vector<std::string>());
    }
}

TEST_F(RuleDlgTest, EnterInTheNameFieldActsAsOk)
{
    TestRuleDlg dialog(environment);
    script.Drive("Test rule", [&](wxDialog& shown) {
        auto& name = Shared<wxTextCtrl>(shown, RuleDlg::ID_RULE_NAME);
        // Simulated keys go to whatever has the focus, so the window must be on screen and the
        // field focused before typing.
        ASSERT_TRUE(PumpUntil([&] { return shown.IsShownOnScreen(); }));
        name.SetFocus();
        ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == &name; }));
        wxUIActionSimulator keys;
        keys.Text("db");
        keys.Char(WXK_RETURN);
        PumpUntil([&] { return !shown.IsModal(); }, 3);
        // If Enter had no effect, the dialog is cancelled here, since ShowModal would otherwise
        // keep waiting and the test would hang instead of failing.
        if (shown.IsModal()) {
            ADD_FAILURE() << "Enter did not end the dialog";
            ClickButton(shown, wxID_CANCEL);
        }
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_STREQ(dialog.GetRule().GetName().GetCStr(), L"db");
}

TEST_F(RuleDlgTest, AFailingFieldKeepsTheDialogOpenAndNothingIsSaved)
{
    TestRuleDlg dialog(environment);
    script.Drive("Test rule", [&](wxDialog& shown) {
        // The host field can be used here because ShowModal has built the controls by the time the
        // handler runs.
        dialog.host->ChangeValue("bad host");
        ClickButton(shown, wxID_OK);
        EXPECT_TRUE(shown.IsModal());
        EXPECT_EQ(wxWindow::FindFocus(), dialog.host);
        ClickButton(shown, wxID_HELP);
        ClickButton(shown, wxID_CANCEL);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    // Validation comes before Save, so a refused field means that Save is not called at all.
    EXPECT_EQ(dialog.saves, 0);
    EXPECT_TRUE(environment.settings.written.empty());
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_EQ(Warnings()[0], "Please, provide a valid host name or IP address.\n"
                             "Ex.: www.example.com, localhost, 127.0.0.1, 192.168.2.24.");
    EXPECT_EQ(environment.helpTopics, std::vector<std::string>{"dialogs/test-rule"});
}

// Endpoints added in the lists of a new rule (changed flag) end with OK without storing the templates.
TEST_F(RuleDlgTest, ANewRuleChangedInPlaceEndsWithOkWithoutTemplates)
{
    TestRuleDlg dialog(environment);
    // No field is touched and Save reports false, so this flag alone turns the result from Cancel
    // into OK.
    dialog.SetChanged();
    script.Drive("Test rule", [&](wxDialog& shown) { ClickButton(shown, wxID_OK); });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_TRUE(environment.settings.written.empty());
}

TEST_F(RuleDlgTest, TheControlsAreBuiltOnceWhicheverWayTheDialogIsShown)
{
    {
        TestRuleDlg dialog(environment);
        // Showing the dialog without a modal run already builds the controls. The later ShowModal
        // has to find them and not add a second set.
        dialog.Show();
        dialog.Hide();
        script.Drive("Test rule", [&](wxDialog& shown) { ClickButton(shown, wxID_CANCEL); });
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
        EXPECT_EQ(dialog.contentBuilt, 1);
    }
    {
        // The service window's way: controls first, then the toolkit's own modal run.
        TestRuleDlg dialog(environment);
        dialog.CreateControls();
        EXPECT_TRUE(dialog.AreControlsCreated());
        script.Drive("Test rule", [&](wxDialog& shown) { ClickButton(shown, wxID_CANCEL); });
        // The qualified call goes straight to the wxDialog version and skips any override, so the
        // controls have to exist beforehand.
        EXPECT_EQ(dialog.wxDialog::ShowModal(), wxID_CANCEL);
        EXPECT_EQ(dialog.contentBuilt, 1);
    }
    // The message is evaluated only if the check fails, so front() is not reached on an empty
    // list.
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front().text;
}

TEST_F(RuleDlgTest, WithoutATreatmentChoiceTheRuleGetsErrorAndOnlyTheEnabledTemplate)
{
    Korvane::TunnelRule* rule = new Korvane::TunnelRule();
    // Starts from information so that the error found at the end cannot be a leftover of the
    // rule's own value.
    rule->SetErrorsTreatment(Korvane::Rule::ERRORS_TREATMENT_INFO);
    TestRuleDlg dialog(environment);
    // Takes ownership and replaces the rule set by the constructor. The raw pointer is not used
    // after this.
    dialog.SetRule(std::unique_ptr<Korvane::Rule>(rule));
    // Has to be set before ShowModal, because the flag is read while the controls are being built.
    dialog.wizardLike = true;
    script.Drive("Test rule", [&](wxDialog& shown) {
        EXPECT_EQ(shown.FindWindow(RuleDlg::ID_RULE_ERROR_TREATMENT), nullptr);
        EXPECT_NE(FindLabelled(shown, "Advanced mode..."), nullptr);
        SaveDialogScreenshot(shown, "RuleDlg-extra-buttons");
        ClickButton(shown, wxID_OK);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(dialog.GetRule().GetErrorsTreatment(), Korvane::Rule::ERRORS_TREATMENT_ERROR);
    EXPECT_EQ(environment.settings.written, std::vector<std::string>{"/Rule/Template/IsEnabled"});
}
