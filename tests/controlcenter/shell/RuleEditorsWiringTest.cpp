// The service window's rule commands with the program's own editors over a scripted fake service: which
// dialog each command opens, the hand-off from the wizard to the tunnel rule dialog, and the one rule
// update each confirmed dialog sends.

#include "ServiceWindowRig.h"

#include "DialogControls.h"
#include "FakeControlService.h"
#include "GuiTesting.h"
#include "LoopbackServers.h"
#include "TunnelRuleDlg.h"
#include "TunnelRuleShortDlg.h"

#include "ServiceWindow.h"

#include <wx/listbox.h>
#include <wx/textctrl.h>

#include <string>

using namespace KorvaneTest;

namespace {

// The placeholder text for a missing field makes an equality check fail with a readable message
// instead of dereferencing null.
std::wstring NameIn(wxDialog& dialog)
{
    auto* field = dynamic_cast<wxTextCtrl*>(dialog.FindWindow(RuleDlg::ID_RULE_NAME));
    return field == nullptr ? L"(no name field)" : field->GetValue().ToStdWstring();
}

// Kept as key=value pairs in one string; the port mapping test below changes ext_port from 8080 to
// 8081 and looks for it in the update.
const wchar_t kMappingParam[] =
    L"proto=tcp&ext_port=8080&dest_host=127.0.0.1&dest_port=80&is_force=false&is_persistent=true";

// The rule carries its mapping in the param of one service record, unlike the tunnel rules beside
// it, which have input and destination endpoints.
Korvane::ServiceRule MappingRule()
{
    Korvane::ServiceRule rule(L"8D4C2B1A-6E5F-4A3B-9C8D-7E6F5A4B0003");
    rule.SetName(L"Mapping 0003");
    rule.Enable(true);
    Korvane::ServiceRule::Service service;
    service.uuid = L"8D4C2B1A-6E5F-4A3B-9C8D-7E6F5A4B0004";
    service.name = L"Upnpc";
    service.param = kMappingParam;
    Korvane::Collection<Korvane::ServiceRule::Service> services;
    services.Append(service);
    rule.SetServices(services);
    return rule;
}

// A tunnel rule the wizard shows, one it does not (two destinations) and a port-mapping rule.
std::string RuleSetXml()
{
    // The two tunnel rules are parsed from text, the mapping rule is appended as an object, and
    // the whole set is serialised again, so the fake service answers with XML that RuleSet itself
    // wrote.
    Korvane::RuleSet rules(wxString::FromUTF8("<?xml version=\"1.0\"?><RuleSet Version=\"2.1\">" +
                                              Rule("0001", true, "tcp://127.0.0.1:2526", {"tcp://127.0.0.1:2527"}) +
                                              Rule("0002", true, "tcp://127.0.0.1:2528",
                                                   {"tcp://127.0.0.1:2529", "tcp://127.0.0.1:2530"}) +
                                              "</RuleSet>")
                               .ToStdWstring()
                               .c_str());
    rules.Append(MappingRule());
    Korvane::BasicString<unsigned char> xml;
    rules.GetXml(xml);
    return std::string(reinterpret_cast<const char*>(xml.GetCStr()), xml.GetLength());
}

// The entry counts of the input and the destination list.
std::vector<unsigned> ListSizes(wxDialog& dialog)
{
    std::vector<unsigned> sizes;
    for (wxListBox* list : DescendantsOfType<wxListBox>(dialog))
        sizes.push_back(list->GetCount());
    return sizes;
}

} // namespace

class RuleEditorsWiringTest : public ServiceWindowRig
{
protected:
    // The answers and the state are in place before the window connects, so its first look at the
    // service already finds the rules. The final wait keeps a test from selecting a rule before
    // all three have arrived.
    void SetUp() override
    {
        ServiceWindowRig::SetUp();
        FakeControlService::Answers answers;
        answers.ruleSet = RuleSetXml();
        fake.SetAnswers(answers);
        kors__ServiceState state;
        state.ruleSetTime = 1;
        state.isStarted = true;
        fake.SetStates({state});
        // A fatal assertion inside a helper only returns from that helper; the macro makes SetUp
        // stop as well.
        ASSERT_NO_FATAL_FAILURE(OpenOn(fake.Endpoint()));
        ASSERT_TRUE(PumpUntil([&] { return window->GetRules().size() == 3; }, 30));
    }

    // The rule XML of every update the window sent.
    std::vector<std::wstring> Updates() const
    {
        // The fake keeps the requests of the whole test, so a caller that runs several commands
        // has to compare against an earlier count.
        std::vector<std::wstring> updates;
        for (const FakeControlService::Request& request : fake.Requests("UpdateRules"))
            updates.push_back(request.fields.at(0));
        return updates;
    }

    FakeControlService fake;
};

// The dialog handlers are queued before NewRule(), because that call returns only when its dialogs
// are closed. IsDone() afterwards shows that none of the queued steps was left over.
TEST_F(RuleEditorsWiringTest, AdvancedModeWithNoOpensTheTunnelRuleDialogOnANewEmptyRule)
{
    Drive("New tunnel rule", [](wxDialog& shown) {
        EXPECT_NE(dynamic_cast<TunnelRuleShortDlg*>(&shown), nullptr) << "the wizard first";
        NameRule(shown, "typed in the wizard");
        ClickButtonLabelled(shown, "Advanced mode...");
    });
    // Answering No drops what the wizard held: the next dialog starts without the typed name and
    // with both endpoint lists empty.
    script.Answer("Rule edit", wxID_NO);
    Drive("New tunnel rule", [](wxDialog& shown) {
        EXPECT_NE(dynamic_cast<TunnelRuleDlg*>(&shown), nullptr);
        EXPECT_NE(NameIn(shown), L"typed in the wizard") << "a new rule, not the wizard's";
        EXPECT_EQ(ListSizes(shown), (std::vector<unsigned>{0, 0}));
        EXPECT_EQ(FindLabelled(shown, "This is the FTP tunnel rule."), nullptr) << "not an FTP rule";
        ClickButton(shown, wxID_CANCEL);
    });
    window->NewRule();
    EXPECT_TRUE(script.IsDone());
    EXPECT_TRUE(Updates().empty());
}

// After the wizard saved its rule on the way to the advanced mode, the tunnel rule dialog edits that rule;
// confirmed, its own rule is sent, cancelled, the wizard's.
TEST_F(RuleEditorsWiringTest, AdvancedModeWithYesHandsTheWizardsRuleOn)
{
    // tunnelButton closes the second dialog, and sentName is the rule name that the single update
    // must carry for that choice.
    const struct
    {
        int tunnelButton;
        std::wstring sentName;
    } rows[] = {{wxID_OK, L"from the tunnel dialog"}, {wxID_CANCEL, L"from the wizard"}};
    const int loopback = AdapterEntry(L"loopback");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tunnelButton == wxID_OK ? "confirmed" : "cancelled");
        // The second row starts with the first row's update already recorded, so each row expects
        // exactly one more than this count.
        const std::size_t before = Updates().size();
        Drive("New tunnel rule", [&](wxDialog& shown) {
            NameRule(shown, "from the wizard");
            // OK on the name step does not close the wizard: the calls that follow fill in the
            // endpoint fields of the same dialog.
            ClickButton(shown, wxID_OK);
            SelectIndexAfter(shown, "Adapter:", loopback);
            // Two fields are labelled "Port:", and the last argument tells them apart: 0 is the
            // input's port, 1 the destination's.
            EnterAfter(shown, "Port:", "2531", 0);
            EnterAfter(shown, "Host:", "127.0.0.1");
            EnterAfter(shown, "Port:", "2532", 1);
            ClickButtonLabelled(shown, "Advanced mode...");
        });
        script.Answer("Rule edit", wxID_YES);
        Drive("Edit tunnel rule", [&](wxDialog& shown) {
            EXPECT_NE(dynamic_cast<TunnelRuleDlg*>(&shown), nullptr);
            EXPECT_EQ(NameIn(shown), L"from the wizard");
            // One input and one destination show that the endpoints entered in the wizard came
            // along, not just the name.
            EXPECT_EQ(ListSizes(shown), (std::vector<unsigned>{1, 1}));
            NameRule(shown, "from the tunnel dialog");
            ClickButton(shown, row.tunnelButton);
        });
        window->NewRule();
        EXPECT_TRUE(script.IsDone());
        const std::vector<std::wstring> updates = Updates();
        ASSERT_EQ(updates.size(), before + 1);
        EXPECT_NE(updates.back().find(L"Name=\"" + row.sentName + L"\""), std::wstring::npos) << updates.back();
        // The wizard's input endpoint must be in the update in both rows, whether its rule was
        // sent as saved or after passing through the tunnel rule dialog.
        EXPECT_NE(updates.back().find(L"tcp://*:2531?adapter=loopback"), std::wstring::npos) << updates.back();
    }
}

TEST_F(RuleEditorsWiringTest, EditingOpensTheWizardForARuleItShowsAndTheTunnelRuleDialogOtherwise)
{
    const struct
    {
        const wchar_t* rule;
        bool isWizard;
    } rows[] = {{L"Forward 0001", true}, {L"Forward 0002", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(wxString(row.rule).utf8_string());
        const std::size_t before = Updates().size();
        ASSERT_NO_FATAL_FAILURE(SelectRule(row.rule));
        Drive("Edit tunnel rule", [&](wxDialog& shown) {
            // The two checks together demand one dialog type and rule out the other, so a dialog
            // of some third type fails as well.
            EXPECT_EQ(dynamic_cast<TunnelRuleShortDlg*>(&shown) != nullptr, row.isWizard);
            EXPECT_EQ(dynamic_cast<TunnelRuleDlg*>(&shown) != nullptr, !row.isWizard);
            NameRule(shown, std::wstring(row.rule) + L" renamed");
            ClickButton(shown, wxID_OK);
        });
        window->EditRule();
        EXPECT_TRUE(script.IsDone());
        const std::vector<std::wstring> updates = Updates();
        ASSERT_EQ(updates.size(), before + 1) << "one update for the confirmed dialog";
        EXPECT_NE(updates.back().find(std::wstring(row.rule) + L" renamed"), std::wstring::npos) << updates.back();
    }
}

TEST_F(RuleEditorsWiringTest, EditingAPortMappingRuleOpensItsDialog)
{
    ASSERT_NO_FATAL_FAILURE(SelectRule(L"Mapping 0003"));
    Drive("Edit external port mapping rule (UPnP)", [](wxDialog& shown) {
        const std::vector<wxTextCtrl*> texts = DescendantsOfType<wxTextCtrl>(shown);
        // The text fields are addressed by position, so their number is checked before index 2 is
        // taken for the external port.
        ASSERT_EQ(texts.size(), 5u);
        EXPECT_EQ(texts[2]->GetValue(), "8080");
        // ChangeValue() sends no text event, unlike SetValue(), so the new port is sent only if
        // the dialog reads the field itself when it is confirmed.
        texts[2]->ChangeValue("8081");
        ClickButton(shown, wxID_OK);
    });
    window->EditRule();
    EXPECT_TRUE(script.IsDone());
    const std::vector<std::wstring> updates = Updates();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_NE(updates[0].find(L"ext_port=8081"), std::wstring::npos) << updates[0];
}

// Also after the advanced mode: with neither dialog confirmed the rule is as it was, and nothing is sent.
TEST_F(RuleEditorsWiringTest, ACancelledEditorSendsNothing)
{
    // Three editors are cancelled one after another: the wizard by way of the advanced mode, the
    // tunnel rule dialog on its own and the FTP rule dialog. The single check at the end covers
    // them all.
    ASSERT_NO_FATAL_FAILURE(SelectRule(L"Forward 0001"));
    Drive("Edit tunnel rule", [](wxDialog& shown) {
        NameRule(shown, "not kept");
        ClickButtonLabelled(shown, "Advanced mode...");
    });
    script.Answer("Rule edit", wxID_NO);
    Drive("Edit tunnel rule", [](wxDialog& shown) {
        // With No, the tunnel rule dialog starts from the stored rule, so the name typed in the
        // wizard must be gone.
        EXPECT_EQ(NameIn(shown), L"Forward 0001") << "the rule being edited";
        ClickButton(shown, wxID_CANCEL);
    });
    window->EditRule();
    // This rule has two destinations and opens the tunnel rule dialog directly, with no wizard
    // before it.
    ASSERT_NO_FATAL_FAILURE(SelectRule(L"Forward 0002"));
    Drive("Edit tunnel rule", [](wxDialog& shown) {
        NameRule(shown, "not kept");
        ClickButton(shown, wxID_CANCEL);
    });
    window->EditRule();
    Drive("New rule for FTP tunnel", [](wxDialog& shown) { ClickButton(shown, wxID_CANCEL); });
    window->NewFtpRule();
    EXPECT_TRUE(script.IsDone());
    EXPECT_TRUE(Updates().empty());
}
