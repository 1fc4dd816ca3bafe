/*
 * Drives the editing helpers of the endpoint dialogs with real wx windows under a hidden or shown
 * frame. A test first tells the script what to do with each dialog it expects, by title, then
 * calls the helper, which runs the dialog and returns once it is closed. What is checked
 * afterwards is the state the helper leaves: the proxy cascade, the stored options, or the entries
 * of a control and the adapter list that mirrors them. Settings, the service and messages come
 * from the fixture's environment.
 */
#include "EditingHelpers.h"

#include "EditorDialogTest.h"
#include "FtpOverHttpNotice.h"
#include "GuiTesting.h"
#include "SerialLines.h"
#include "Validators.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <memory>

using namespace KorvaneTest;

namespace {

// Gives each test a frame of its own as the parent of its dialogs and controls.
class EditingHelpersTest : public EditorDialogTest
{
protected:
    void TearDown() override
    {
        // Windows are given up through Destroy, not delete: wx puts off the deletion of a frame
        // until its pending events are handled. Controls created on the frame go with it, so the
        // tests free none themselves.
        frame->Destroy();
        EditorDialogTest::TearDown();
    }

    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "Editors");
};

wxTextCtrl* FirstField(wxWindow& window)
{
    // The window must hold at least one text field, since front() of an empty list is undefined.
    // In the proxy dialog the first one is the host.
    return DescendantsOfType<wxTextCtrl>(window).front();
}

DialogScript::Action TypeHostAndOk(const char* host)
{
    // The action keeps the pointer, not a copy of the text, so the host must live until the dialog
    // has run; the callers pass literals. ChangeValue sets the text without sending a text event.
    return [host](wxDialog& dialog) {
        FirstField(dialog)->ChangeValue(host);
        ClickButton(dialog, wxID_OK);
    };
}

std::vector<std::wstring> Hosts(const Editors::ProxyCascade& cascade)
{
    std::vector<std::wstring> hosts;
    for (const Editors::ProxyInfo& proxy : cascade)
        hosts.push_back(proxy.host);
    return hosts;
}

const Editors::ProxyInfo kProxy{L"first", L"3128", false, L"", L""};
const Editors::ProxyInfo kOther{L"second", L"3128", false, L"", L""};

} // namespace

TEST_F(EditingHelpersTest, NoProxyOpensTheProxyDialogAndAppends)
{
    Editors::ProxyCascade cascade;
    // Scripted before the call, because the helper does not return until its dialog is closed.
    script.Drive("Proxy server settings", TypeHostAndOk("proxy"));
    EXPECT_TRUE(EditHttpProxies(environment, frame, cascade));
    EXPECT_EQ(Hosts(cascade), std::vector<std::wstring>{L"proxy"});
    // The script never touches the port, so 8080 is what the dialog offers for a new proxy.
    EXPECT_EQ(cascade[0].port, L"8080");
}

TEST_F(EditingHelpersTest, OneProxyIsReplacedOnlyOnOk)
{
    Editors::ProxyCascade cascade{kProxy};
    script.Drive("Proxy server settings", [](wxDialog& dialog) {
        EXPECT_EQ(FirstField(dialog)->GetValue(), "first");
        FirstField(dialog)->ChangeValue("changed");
        ClickButton(dialog, wxID_CANCEL);
    });
    // True although the dialog was cancelled: the result tells whether the list holds a proxy
    // afterwards, not whether OK was pressed. The cancelled cascade dialog on an empty list,
    // further down, returns false.
    EXPECT_TRUE(EditHttpProxies(environment, frame, cascade));
    EXPECT_EQ(Hosts(cascade), std::vector<std::wstring>{L"first"});
    script.Drive("Proxy server settings", TypeHostAndOk("changed"));
    EXPECT_TRUE(EditHttpProxies(environment, frame, cascade));
    EXPECT_EQ(Hosts(cascade), std::vector<std::wstring>{L"changed"});
}

TEST_F(EditingHelpersTest, TwoProxiesOpenTheCascadeDialog)
{
    Editors::ProxyCascade cascade{kProxy, kOther};
    script.Drive("Cascade HTTP tunnel settings", [](wxDialog& dialog) {
        // Both proxies must already be in the list when the dialog opens; OK without a change then
        // keeps their order.
        EXPECT_EQ(DescendantsOfType<wxListBox>(dialog).front()->GetCount(), 2u);
        ClickButton(dialog, wxID_OK);
    });
    EXPECT_TRUE(EditHttpProxies(environment, frame, cascade));
    EXPECT_EQ(Hosts(cascade), (std::vector<std::wstring>{L"first", L"second"}));
}

// "Create proxy cascade", answered Yes: the proxy is saved, then the cascade dialog edits the list.
TEST_F(EditingHelpersTest, ACascadeRequestFollowsWithTheCascadeDialog)
{
    Editors::ProxyCascade cascade;
    script.Drive("Proxy server settings", [](wxDialog& dialog) {
        FirstField(dialog)->ChangeValue("entry");
        ClickButtonLabelled(dialog, "Create proxy cascade");
    });
    // The question comes up inside the same call, between the two dialogs, so its answer must be
    // ready beforehand.
    script.Answer("Proxy server settings edit", wxID_YES);
    script.Drive("Cascade HTTP tunnel settings", [](wxDialog& dialog) {
        ClickButton(dialog, wxID_CANCEL);
    });
    EXPECT_TRUE(EditHttpProxies(environment, frame, cascade)) << "the saved proxy stays";
    EXPECT_EQ(Hosts(cascade), std::vector<std::wstring>{L"entry"});

    // Answered No: nothing saved, and a cascade dialog cancelled leaves no proxy.
    Editors::ProxyCascade none;
    script.Drive("Proxy server settings", [](wxDialog& dialog) {
        FirstField(dialog)->ChangeValue("unsaved");
        ClickButtonLabelled(dialog, "Create proxy cascade");
    });
    script.Answer("Proxy server settings edit", wxID_NO);
    script.Drive("Cascade HTTP tunnel settings", [](wxDialog& dialog) { ClickButton(dialog, wxID_CANCEL); });
    EXPECT_FALSE(EditHttpProxies(environment, frame, none));
    EXPECT_TRUE(none.empty());
}

TEST_F(EditingHelpersTest, TheFtpOverHttpNoticeIsShownOncePerOption)
{
    ShowFtpOverHttpNotice(environment, frame, Editors::kFtpOverHttpProxy, false);  // not an FTP tunnel: nothing
    script.Drive("FTP tunnel over HTTP tunnel", [](wxDialog& dialog) {
        EXPECT_FALSE(dialog.HasFlag(wxCLOSE_BOX));
        wxString text = DescendantsOfType<wxStaticText>(dialog).front()->GetLabel();
        // Wrapping turns some spaces into line breaks; turning them back gives the original text
        // for the comparison.
        text.Replace("\n", " ");
        EXPECT_EQ(text, Editors::kFtpOverHttpNoticeText) << "wrapped, the words unchanged";
        auto* box = dynamic_cast<wxCheckBox*>(FindLabelled(dialog, "Do not show this message in the future"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetFont().GetPointSize(), 7);
        // The only button closes as Cancel under the label OK, so Escape, which wx maps to
        // wxID_CANCEL, works too even without a close box.
        EXPECT_EQ(dialog.FindWindow(wxID_CANCEL)->GetLabel(), "OK");
        SaveDialogScreenshot(dialog, "FtpOverHttpNotice");
        box->SetValue(true);
        ClickButton(dialog, wxID_CANCEL);
    });
    ShowFtpOverHttpNotice(environment, frame, Editors::kFtpOverHttpProxy, true);
    EXPECT_FALSE(environment.settings.bools["/Show/Endpoint/FtpOverHttp/Proxy"]);
    ShowFtpOverHttpNotice(environment, frame, Editors::kFtpOverHttpProxy, true);  // no dialog any more

    script.Drive("FTP tunnel over HTTP tunnel", [](wxDialog& dialog) { ClickButton(dialog, wxID_CANCEL); });
    // Each option has its own setting: silencing the proxy notice does not silence this one. The
    // box stays unticked here, so the setting ends as true.
    ShowFtpOverHttpNotice(environment, frame, Editors::kFtpOverHttpRelay, true);
    EXPECT_TRUE(environment.settings.bools["/Show/Endpoint/FtpOverHttp/Routeseek"]);
    // Four calls, two dialogs: the first call was for no FTP tunnel and the third came after the
    // box was ticked.
    EXPECT_EQ(script.Seen().size(), 2u);
}

TEST_F(EditingHelpersTest, AdapterChoiceSelectsKeepsMissingIdsAndNeverTheRouterEntry)
{
    std::vector<Editors::NetworkAdapter> adapters = Editors::DialogAdapterList(environment.service.adapters);
    wxChoice* choice = CreateNetworkAdapterChoice(adapters, frame, wxID_ANY, false);
    EXPECT_EQ(choice->GetName(), "choice");
    EXPECT_GE(choice->GetSize().GetWidth(), 200);
    // The two fixed records and the router entry, which has no record in the adapter list.
    EXPECT_EQ(choice->GetCount(), 3u);
    EXPECT_EQ(choice->GetString(2), "UPnP Router Port Mapping");
    EXPECT_EQ(choice->GetSelection(), wxNOT_FOUND);
    SelectNetworkAdapter(L"loopback", adapters, choice);
    EXPECT_EQ(choice->GetSelection(), 1);
    // The missing id is inserted ahead of the router entry, in the control and the list alike:
    // eth7 takes index 2 and the router entry moves from 2 to 3. Appending it last in the control
    // would break the match between entry and record.
    SelectNetworkAdapter(L"eth7", adapters, choice);
    EXPECT_EQ(choice->GetSelection(), 2);
    EXPECT_EQ(choice->GetString(2), "eth7 (not present)");
    EXPECT_EQ(choice->GetString(3), "UPnP Router Port Mapping");
    EXPECT_EQ(adapters[2].id, L"eth7") << "entry i is record i";
    EXPECT_EQ(Errors(), std::vector<std::string>{
                            "Could not find selected adapter. Current adapters has been set to \"Loopback\"."});
    // An empty id changes nothing, so eth7 stays selected.
    SelectNetworkAdapter(L"", adapters, choice);
    EXPECT_EQ(choice->GetSelection(), 2);
}

TEST_F(EditingHelpersTest, SerialChoicesStartAtTheirFirstEntry)
{
    wxChoice* parity = CreateParityChoice(frame);
    wxChoice* flow = CreateFlowControlChoice(frame);
    EXPECT_EQ(parity->GetCount(), 5u);
    EXPECT_EQ(parity->GetString(4), "space");
    EXPECT_EQ(flow->GetString(1), "XON/XOFF");
    // Unlike the adapter choice, which starts without a selection, these must have one from the
    // beginning.
    EXPECT_EQ(parity->GetSelection(), 0);
    EXPECT_EQ(flow->GetSelection(), 0);
}

TEST_F(EditingHelpersTest, SslSettingsStayAsTheyAreUntilTheirDialogIsThere)
{
    Korvane::BasicString<wchar_t> certificate(L"anonymous");
    Korvane::Collection<Korvane::BasicString<wchar_t>> remotes;
    EXPECT_TRUE(EditSslSettings(environment, frame, true, certificate, remotes));
    EXPECT_STREQ(certificate.GetCStr(), L"anonymous");
    certificate = L"";
    EXPECT_FALSE(EditSslSettings(environment, frame, false, certificate, remotes));
}

TEST_F(EditingHelpersTest, SerialLineFieldOffersTheLocalLinesAndTakesAnyText)
{
    wxComboBox* field = CreateSerialLineField(frame, "COM1");
    EXPECT_EQ(field->GetValue(), "COM1") << "the caller's value, though no line is called so";
    std::vector<std::wstring> offered;
    for (unsigned int i = 0; i < field->GetCount(); ++i)
        offered.push_back(field->GetString(i).ToStdWstring());
    // An exact match: the starting value COM1 is shown in the field but not added to the lines on
    // offer.
    EXPECT_EQ(offered, Editors::ListLocalSerialLines());

    // The text validators serve the combo box as any text entry.
    field->SetValidator(NotEmptyValidator("serial line"));
    frame->Show();
    EXPECT_TRUE(frame->Validate());
    // Blanks alone count as empty. Of the three validations only this one fails, hence the single
    // warning.
    field->ChangeValue("  ");
    EXPECT_FALSE(frame->Validate());
    EXPECT_EQ(Warnings().size(), 1u);
    field->ChangeValue("/dev/pts/3");
    EXPECT_TRUE(frame->Validate());
    EXPECT_EQ(field->GetValue(), "/dev/pts/3");
}
