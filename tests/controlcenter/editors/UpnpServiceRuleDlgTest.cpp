/*
 * Runs the UPnP port mapping dialog through real controls and checks both what it shows and the
 * rule it produces. Each test prepares what the environment's service reports about the router,
 * registers a handler with script.Drive for the expected title, and only then opens the dialog,
 * because the modal call blocks until the handler closes it. The handler finds the controls
 * through Fields, edits them and clicks buttons. Saved rules, messages and the count of router
 * requests are checked after the modal call returns.
 */
#include "UpnpServiceRuleDlg.h"

#include "EditorDialogTest.h"
#include "GuiTesting.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

using namespace KorvaneTest;

namespace {

// The protocol, host and force values differ from what a new rule shows (TCP, the local address,
// unchecked), so a dialog that ignored the stored rule would fail the edit test.
const wchar_t kStoredParam[] =
    L"proto=udp&ext_port=8080&dest_host=192.168.1.10&dest_port=80&is_force=true&is_persistent=true";

// The dialog's fields in creation order.
struct Fields
{
    explicit Fields(wxWindow& dialog)
    {
        // Text fields are found by position, so adding or reordering one in the dialog means
        // updating these indices.
        const std::vector<wxTextCtrl*> texts = DescendantsOfType<wxTextCtrl>(dialog);
        EXPECT_EQ(texts.size(), 5u);
        // EXPECT_EQ records a failure but carries on, so this check keeps the indexing within
        // bounds.
        if (texts.size() == 5) {
            externalAddress = texts[1];
            externalPort = texts[2];
            destinationHost = texts[3];
            destinationPort = texts[4];
        }
        protocol = DescendantsOfType<wxChoice>(dialog).at(0);
        // The cast gives null both when the label is missing and when it belongs to another kind
        // of control; the check below catches either case.
        force = dynamic_cast<wxCheckBox*>(
            FindLabelled(dialog, "Recreate if external port used by another application"));
        EXPECT_NE(force, nullptr);
    }

    wxTextCtrl* externalAddress = nullptr;
    wxTextCtrl* externalPort = nullptr;
    wxTextCtrl* destinationHost = nullptr;
    wxTextCtrl* destinationPort = nullptr;
    wxChoice* protocol = nullptr;
    wxCheckBox* force = nullptr;
};

// The name and service UUID set here are the ones the unreadable-rule test expects to survive an
// edit.
Korvane::ServiceRule MappingRule(const wchar_t* param)
{
    Korvane::ServiceRule rule;
    rule.SetName(L"router");
    rule.GetServices().Append({L"B9A1F3C2-0000-4000-8000-000000000001", L"Upnpc", param});
    return rule;
}

} // namespace

class UpnpServiceRuleDlgTest : public EditorDialogTest
{
};

TEST_F(UpnpServiceRuleDlgTest, ANewRuleWithARouterMapsToThisMachine)
{
    environment.service.routerFound = true;
    environment.service.externalAddress = L"203.0.113.7";
    environment.service.localAddress = L"192.168.1.33";
    UpnpServiceRuleDlg dialog(environment, nullptr);
    script.Drive("New external port mapping rule (UPnP)", [&](wxDialog& shown) {
        Fields fields(shown);
        for (const char* label : {"External Port", "Destination", "Protocol:", "IP address:", "Host:"})
            EXPECT_NE(FindLabelled(shown, label), nullptr) << label;
        EXPECT_EQ(fields.externalAddress->GetValue(), "203.0.113.7");
        // The external address is for display only: it is disabled, and the param saved below has
        // no key for it.
        EXPECT_FALSE(fields.externalAddress->IsEnabled());
        EXPECT_EQ(fields.destinationHost->GetValue(), "192.168.1.33");
        EXPECT_EQ(fields.protocol->GetStringSelection(), "TCP");
        EXPECT_EQ(fields.protocol->GetToolTipText(),
                  "Allows to specify which protocol the data packet should be using.");
        EXPECT_FALSE(fields.force->GetValue());
        SaveDialogScreenshot(shown, "UpnpServiceRuleDlg-new");

        // Port 0 is refused on both sides: the router would take it for every port.
        fields.externalPort->ChangeValue("0");
        // The other port is valid in each attempt, so the focus check shows which field caused the
        // refusal.
        fields.destinationPort->ChangeValue("22");
        ClickButton(shown, wxID_OK);
        EXPECT_TRUE(shown.IsModal());
        EXPECT_EQ(wxWindow::FindFocus(), fields.externalPort);
        fields.externalPort->ChangeValue("2222");
        // Two zeros show that the value is refused as a number, not just as the exact text "0".
        fields.destinationPort->ChangeValue("00");
        ClickButton(shown, wxID_OK);
        EXPECT_TRUE(shown.IsModal());
        EXPECT_EQ(wxWindow::FindFocus(), fields.destinationPort);

        fields.destinationPort->ChangeValue("22");
        fields.protocol->SetSelection(1);
        fields.force->SetValue(true);
        ClickButton(shown, wxID_OK);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    // Three clicks on OK, two of them refused, still leave a single router request.
    EXPECT_EQ(environment.service.upnpRequests, 1);
    EXPECT_EQ(Warnings(), (std::vector<std::string>{"Please, provide a valid network port.",
                                                   "Please, provide a valid network port."}));
    const auto& rule = dynamic_cast<const Korvane::ServiceRule&>(dialog.GetRule());
    ASSERT_EQ(rule.GetServices().GetSize(), 1u);
    EXPECT_STREQ(rule.GetServices()[0].name.GetCStr(), L"Upnpc");
    // Selection 1 is saved as udp, and is_persistent is true although the handler sets no control
    // for it.
    EXPECT_STREQ(rule.GetServices()[0].param.GetCStr(),
                 L"proto=udp&ext_port=2222&dest_host=192.168.1.33&dest_port=22&is_force=true&is_persistent=true");
}

TEST_F(UpnpServiceRuleDlgTest, ANewRuleWithoutARouterWarnsAndLeavesTheAddressesEmpty)
{
    // routerFound keeps its initial value here, which the warning expected below relies on.
    UpnpServiceRuleDlg dialog(environment, nullptr);
    script.Drive("New external port mapping rule (UPnP)", [&](wxDialog& shown) {
        Fields fields(shown);
        EXPECT_EQ(fields.externalAddress->GetValue(), "");
        EXPECT_EQ(fields.destinationHost->GetValue(), "");
        ClickButton(shown, wxID_CANCEL);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(Warnings(),
              std::vector<std::string>{"Could not find router with the UPnP support in the local network."});
}

TEST_F(UpnpServiceRuleDlgTest, AnEditedRuleShowsItsMappingAndUnchangedEndsWithCancel)
{
    environment.service.routerFound = true;
    environment.service.externalAddress = L"203.0.113.7";
    environment.service.localAddress = L"192.168.1.33";
    const Korvane::ServiceRule rule = MappingRule(kStoredParam);
    script.Drive("Edit external port mapping rule (UPnP)", [&](wxDialog& shown) {
        Fields fields(shown);
        EXPECT_EQ(fields.protocol->GetStringSelection(), "UDP");
        EXPECT_EQ(fields.externalPort->GetValue(), "8080");
        EXPECT_EQ(fields.destinationHost->GetValue(), "192.168.1.10");
        EXPECT_EQ(fields.destinationPort->GetValue(), "80");
        EXPECT_TRUE(fields.force->GetValue());
        SaveDialogScreenshot(shown, "UpnpServiceRuleDlg-edit");
        // A letter typed into a port field brings the digits back.
        fields.externalPort->SetValue("8080x");
        EXPECT_EQ(fields.externalPort->GetValue(), "8080");
        ClickButton(shown, wxID_HELP);
        ClickButton(shown, wxID_OK);
    });
    // OK was clicked, but with the fields back at their stored values EditRule returns null, as
    // for a cancelled edit.
    EXPECT_EQ(UpnpServiceRuleDlg::EditRule(environment, nullptr, rule), nullptr);
    EXPECT_EQ(environment.helpTopics, std::vector<std::string>{"dialogs/external-port-mapping-upnp"});
    EXPECT_EQ(environment.service.upnpRequests, 1);
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(UpnpServiceRuleDlgTest, AnUnreadableRuleShowsBothErrorsAndIsRewrittenOnOk)
{
    // The destination keys are missing, so parsing fails as a whole: even the readable
    // ext_port=8080 is dropped and the field shows 0.
    Korvane::ServiceRule rule = MappingRule(L"proto=tcp&ext_port=8080");
    // This extra service must be gone after OK, when the rule holds just the one rewritten
    // mapping.
    rule.GetServices().Append({L"C", L"Other", L"x"});
    script.Drive("Edit external port mapping rule (UPnP)", [&](wxDialog& shown) {
        Fields fields(shown);
        EXPECT_EQ(fields.externalPort->GetValue(), "0");
        EXPECT_EQ(fields.destinationPort->GetValue(), "0");
        fields.externalPort->ChangeValue("443");
        fields.destinationHost->ChangeValue("127.0.0.1");
        fields.destinationPort->ChangeValue("8443");
        ClickButton(shown, wxID_OK);
    });
    const std::unique_ptr<Korvane::ServiceRule> edited = UpnpServiceRuleDlg::EditRule(environment, nullptr, rule);
    ASSERT_NE(edited, nullptr);
    const std::vector<std::string> errors = Errors();
    // The assertion stops the test before errors[1] could be read out of range.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1], "Could not parse rule: the rule has invalid format.");
    // Rewriting replaces the param but keeps the rule's UUID and name and the first service's
    // UUID.
    EXPECT_EQ(edited->GetUuid(), rule.GetUuid());
    EXPECT_STREQ(edited->GetName().GetCStr(), L"router");
    ASSERT_EQ(edited->GetServices().GetSize(), 1u);
    EXPECT_STREQ(edited->GetServices()[0].uuid.GetCStr(), L"B9A1F3C2-0000-4000-8000-000000000001");
    EXPECT_STREQ(edited->GetServices()[0].param.GetCStr(),
                 L"proto=tcp&ext_port=443&dest_host=127.0.0.1&dest_port=8443&is_force=false&is_persistent=true");
}
