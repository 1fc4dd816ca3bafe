/*
 * Runs the short tunnel rule wizard as a real modal dialog and checks what it shows, what it
 * refuses and which rule it leaves behind. Each test queues script steps for the dialogs it
 * expects, and ShowModal then plays them: the wizard's step runs first, and the dialogs it opens
 * use up the following ones in order. The environment holds fake settings, services and help, so a
 * test can prepare their answers beforehand and read the requests afterwards. The resulting rule
 * is read after ShowModal has returned.
 */
#include "TunnelRuleShortDlg.h"

#include "EditorDialogTest.h"
#include "GuiTesting.h"
#include "FtpOverHttpNotice.h"
#include "RuleListeners.h"
#include "SerialIdentifier.h"
#include "WizardRule.h"
#include "WizardTesting.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/hyperlink.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <Korvane/Mods/Inet/TcpEndpointAddress.h>

#include <cstdlib>

using namespace KorvaneTest;

namespace {

// The title by which the script recognises a wizard for a new rule, on both of its steps.
const char kNewTitle[] = "New tunnel rule";

// The wizard's controls, found as a user sees them: by label, or text fields in their order.
struct Wizard
{
    // Text fields are told apart by position, so a field added to the wizard shifts those after
    // it. The count check reports that and leaves the pointers null instead of pointing at the
    // wrong controls.
    explicit Wizard(wxWindow& dialog) : dialog(dialog)
    {
        const std::vector<wxTextCtrl*> texts = DescendantsOfType<wxTextCtrl>(dialog);
        EXPECT_EQ(texts.size(), 12u);
        if (texts.size() == 12) {
            name = texts[0];
            inputPort = texts[1];
            host = texts[2];
            destinationPort = texts[3];
            inputPipe = texts[4];
            destinationPipe = texts[5];
        }
        // With no choice control at all, at() throws here, so a missing adapter list does not go
        // unnoticed.
        adapter = DescendantsOfType<wxChoice>(dialog).at(0);
        serialLines = DescendantsOfType<wxComboBox>(dialog);
        const std::vector<wxCheckBox*> boxes = DescendantsOfType<wxCheckBox>(dialog);
        // "Activate after creation" or "Enabled", both SSL boxes, the proxy and the relay service.
        EXPECT_EQ(boxes.size(), 5u);
        // Box 0, the activation box, is counted but not kept, as no test uses it.
        if (boxes.size() == 5) {
            inputSsl = boxes[1];
            destinationSsl = boxes[2];
            proxy = boxes[3];
            relay = boxes[4];
        }
    }

    // Gives null when the label is missing or belongs to another kind of control; Choose checks
    // for that.
    wxRadioButton* Type(const char* label) const { return dynamic_cast<wxRadioButton*>(FindLabelled(dialog, label)); }
    // One button serves both steps: it reads "Next >" on step 1 and "Finish" on step 2. Clicking
    // wxID_OK therefore either moves on or ends the dialog.
    wxButton* Ok() const { return dynamic_cast<wxButton*>(dialog.FindWindow(wxID_OK)); }
    wxWindow* Previous() const { return FindLabelled(dialog, "< Previous"); }
    // Works for the types that use the network page. It is false on the pipe and serial pages,
    // where the port field is hidden, and in the editing form, where the name stays visible.
    bool OnStepTwo() const { return !name->IsShownOnScreen() && inputPort->IsShownOnScreen(); }

    // The dialog owns all these controls, so a Wizard is usable only inside the step that was
    // handed the dialog.
    wxWindow& dialog;
    wxTextCtrl* name = nullptr;
    wxTextCtrl* inputPort = nullptr;
    wxTextCtrl* host = nullptr;
    wxTextCtrl* destinationPort = nullptr;
    wxTextCtrl* inputPipe = nullptr;
    wxTextCtrl* destinationPipe = nullptr;
    wxChoice* adapter = nullptr;
    std::vector<wxComboBox*> serialLines;
    wxCheckBox* inputSsl = nullptr;
    wxCheckBox* destinationSsl = nullptr;
    wxCheckBox* proxy = nullptr;
    wxCheckBox* relay = nullptr;
};

// The events a user's click sends.
void Choose(wxRadioButton* button)
{
    ASSERT_NE(button, nullptr);
    // SetValue changes the button without sending an event, so the dialog's handler would not run.
    // The event is made and sent by hand for that reason.
    button->SetValue(true);
    wxCommandEvent event(wxEVT_RADIOBUTTON, button->GetId());
    event.SetEventObject(button);
    event.SetInt(1);
    button->ProcessWindowEvent(event);
}

void Tick(wxCheckBox* box, bool value)
{
    // The value goes into both the box and the event, so a handler may read either. The event is
    // processed at once: a dialog that the box opens has been closed again by the time Tick
    // returns, and the box may then hold another value than the one passed in.
    box->SetValue(value);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(value ? 1 : 0);
    box->ProcessWindowEvent(event);
}

// The entry is a zero-based position. As with the other controls, SetSelection alone would not
// tell the dialog about the change.
void Select(wxChoice* choice, int entry)
{
    choice->SetSelection(entry);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetEventObject(choice);
    event.SetInt(entry);
    choice->ProcessWindowEvent(event);
}

// Real key presses into the focused field, then the events they cause until the outcome is there.
void TypeIntoAndPressEnter(wxTextCtrl* field, const char* text, const std::function<bool()>& outcome)
{
    ASSERT_TRUE(PumpUntil([&] { return field->IsShownOnScreen(); }));
    field->SetFocus();
    // The simulator sends keys to whatever has the focus, so typing must wait until the field
    // really has it.
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == field; }));
    wxUIActionSimulator keys;
    keys.Text(text);
    keys.Char(WXK_RETURN);
    // The result of this wait is not checked here. The callers look at the outcome themselves,
    // since some have to clean up when it did not come.
    PumpUntil(outcome, 3);
}

// Equal up to a few percent: the step's label texts may differ in width by a little.
void ExpectAboutEqual(const wxSize& first, const wxSize& second)
{
    // One twenty-fifth is 4 percent, measured on the first size: a width of 500 allows a
    // difference of 20. The division is between integers, so the limit is rounded down.
    EXPECT_LE(std::abs(first.GetWidth() - second.GetWidth()), first.GetWidth() / 25) << "widths";
    EXPECT_LE(std::abs(first.GetHeight() - second.GetHeight()), first.GetHeight() / 25) << "heights";
}

namespace Inet = Korvane::Mods::Inet;

// A destination through one proxy, with or without the anonymous certificate.
std::wstring ProxiedDestination(const std::wstring& host, uint16_t port, bool secure)
{
    // The expected text comes from the module's own function, so the tests do not depend on how
    // proxies and certificates are spelled in an identifier.
    Inet::ProxyList proxies;
    proxies.push_back({L"proxy.local", 3128, L"", L""});
    return Inet::TcpEndpointAddress::CreateResourceIdentifier(
               host, port, secure ? Inet::TcpEndpointAddress::GetAnonymousSslCertificateMagicName()
                                  : Korvane::BasicString<wchar_t>(),
               {}, proxies)
        .GetCStr();
}

// Needs a tunnel rule with at least one input. The cast to a reference throws for any other kind
// of rule, which fails the test instead of reading something wrong.
std::wstring InputOf(const Korvane::Rule& rule)
{
    return dynamic_cast<const Korvane::TunnelRule&>(rule).GetInputs()[0].GetCombinedResourceIdentifier().GetCStr();
}

std::wstring DestinationOf(const Korvane::Rule& rule)
{
    return dynamic_cast<const Korvane::TunnelRule&>(rule)
        .GetDestinations()[0]
        .GetCombinedResourceIdentifier()
        .GetCStr();
}

} // namespace

// Gives every test the typical adapters, set before a wizard is constructed. Tests address the
// wizard's entries by position: 0 listens on all adapters, 2 is eth0, 3 is wlan0, and the router
// mapping comes last.
class TunnelRuleShortDlgTest : public EditorDialogTest
{
protected:
    void SetUp() override
    {
        EditorDialogTest::SetUp();
        environment.service.adapters = TypicalAdapters();
    }
};

TEST_F(TunnelRuleShortDlgTest, ANewRuleStartsOnTheTemplatesType)
{
    const struct
    {
        // The value in the settings, or null for none. It need not equal the label: "serial"
        // selects "Serial Line". An unknown value such as "junk" falls back to TCP, as a missing
        // one does.
        const wchar_t* stored;
        const char* selected;
    } rows[] = {{nullptr, "TCP"}, {L"serial", "Serial Line"}, {L"junk", "TCP"}, {L"FTP", "FTP"}};
    environment.settings.texts["/Web/Site"] = L"https://site.test";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.selected);
        // The settings outlive a row, so the previous row's value has to go before the row without
        // one can be tested.
        environment.settings.texts.erase(Editors::kWizardTypeTemplateKey);
        if (row.stored != nullptr)
            environment.settings.texts[Editors::kWizardTypeTemplateKey] = row.stored;
        TunnelRuleShortDlg dialog(environment, nullptr);
        // This only queues the step; it runs inside ShowModal further down, while the row and the
        // dialog still exist.
        script.Drive(kNewTitle, [&](wxDialog& shown) {
            Wizard wizard(shown);
            EXPECT_TRUE(wizard.Type(row.selected)->GetValue());
            EXPECT_TRUE(wizard.name->IsShownOnScreen());
            EXPECT_FALSE(wizard.inputPort->IsShownOnScreen());
            EXPECT_EQ(wizard.Ok()->GetLabel(), "Next >");
            EXPECT_EQ(shown.GetDefaultItem(), wizard.Ok());
            EXPECT_FALSE(wizard.Previous()->IsEnabled());
            // The FTP page link only for FTP.
            EXPECT_EQ(FindLabelled(shown, "More about FTP tunneling")->IsShown(), std::string(row.selected) == "FTP");
            if (row.stored == nullptr)
                SaveDialogScreenshot(shown, "TunnelRuleShortDlg-step1");
            if (std::string(row.selected) == "FTP") {
                wxWindow* link = FindLabelled(shown, "More about FTP tunneling");
                // The link's event is sent directly and the requested page is recorded in the
                // environment. Its address is the configured site followed by the page's own path.
                // The FTP row alone gets here, so the record holds one page.
                wxHyperlinkEvent click(link, link->GetId(), dynamic_cast<wxHyperlinkCtrl*>(link)->GetURL());
                link->ProcessWindowEvent(click);
                EXPECT_EQ(environment.pages,
                          std::vector<std::string>{"https://site.test/product/ftp-tunneling?about"});
            }
            ClickButton(shown, wxID_CANCEL);
        });
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
        EXPECT_FALSE(dialog.IsAdvancedMode());
    }
    // A new rule's refreshed list.
    EXPECT_EQ(environment.service.refreshedAdapterRequests, 4);
}

// Enter in the name field moves on instead of closing; going back keeps what was typed; both steps
// take the same room; the chosen adapter entry is that adapter of the wizard's list.
TEST_F(TunnelRuleShortDlgTest, TheTwoStepsKeepTheirValuesAndTheirSize)
{
    TunnelRuleShortDlg dialog(environment, nullptr);
    script.Drive(kNewTitle, [&](wxDialog& shown) {
        Wizard wizard(shown);
        // Measured before anything moves, as the reference for step 2 and for step 1 after coming
        // back.
        const wxSize stepOne = shown.GetSize();
        // Real keys are needed, because what Enter does in the field is the thing being tested; a
        // click on the button would bypass it.
        TypeIntoAndPressEnter(wizard.name, "web", [&] { return wizard.OnStepTwo(); });
        // Had Enter closed the dialog, the rest of the step would be working on a dialog that has
        // already ended.
        ASSERT_TRUE(shown.IsModal());
        EXPECT_TRUE(wizard.OnStepTwo());
        EXPECT_EQ(wizard.Ok()->GetLabel(), "Finish");
        EXPECT_TRUE(wizard.Previous()->IsEnabled());
        ExpectAboutEqual(stepOne, shown.GetSize());
        // The casts give all the elements one type, without which the braced list could not be
        // used in the loop.
        for (wxWindow* row : {static_cast<wxWindow*>(wizard.inputSsl), static_cast<wxWindow*>(wizard.destinationSsl),
                              static_cast<wxWindow*>(wizard.proxy), static_cast<wxWindow*>(wizard.relay)})
            EXPECT_TRUE(row->IsShownOnScreen()) << row->GetLabel();
        EXPECT_EQ(wizard.inputSsl->GetLabel(), "Secure connection (SSL/TLS)");
        SaveDialogScreenshot(shown, "TunnelRuleShortDlg-step2-tcp");

        // Entry 2 ends up as "?adapter=eth0" in the input's identifier. Had the wizard counted its
        // entries differently from its adapter list, another id would appear there.
        Select(wizard.adapter, 2);
        // ChangeValue sets the text without sending a text event, so the wizard has to read the
        // field itself when it needs the value.
        wizard.inputPort->ChangeValue("8080");
        wizard.host->ChangeValue("127.0.0.1");
        wizard.destinationPort->ChangeValue("80");
        ClickButtonLabelled(shown, "< Previous");
        EXPECT_FALSE(wizard.OnStepTwo());
        EXPECT_EQ(wizard.Ok()->GetLabel(), "Next >");
        EXPECT_EQ(wizard.name->GetValue(), "web");
        ExpectAboutEqual(stepOne, shown.GetSize());
        // On step 1 this click means "Next >"; the same click at the end of the step means
        // "Finish".
        ClickButton(shown, wxID_OK);
        EXPECT_TRUE(wizard.OnStepTwo());
        EXPECT_EQ(wizard.inputPort->GetValue(), "8080");
        EXPECT_EQ(wizard.adapter->GetSelection(), 2);
        ClickButton(shown, wxID_OK);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(InputOf(dialog.GetRule()), L"tcp://*:8080?adapter=eth0");
    EXPECT_EQ(DestinationOf(dialog.GetRule()), L"tcp://127.0.0.1:80");
    EXPECT_STREQ(dialog.GetRule().GetName().GetCStr(), L"web");
    // What the wizard creates must be something that the wizard can open again for editing.
    EXPECT_TRUE(TunnelRuleShortDlg::IsRuleSupported(dynamic_cast<const Korvane::TunnelRule&>(dialog.GetRule())));
    // Finishing stores the type, and the next new rule starts on it.
    EXPECT_EQ(environment.settings.texts[Editors::kWizardTypeTemplateKey], L"TCP");
    EXPECT_FALSE(dialog.IsAdvancedMode());
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(TunnelRuleShortDlgTest, UdpHidesTheSecureRowsAndTcpShowsThemAsTheyWere)
{
    TunnelRuleShortDlg dialog(environment, nullptr);
    script.Drive(kNewTitle, [&](wxDialog& shown) {
        Wizard wizard(shown);
        // The name is still empty here, and it stays so to the end: neither step insists on one.
        ClickButton(shown, wxID_OK);
        Tick(wizard.inputSsl, true);
        // The settings button is found as the control following its box, so the order in which the
        // wizard creates the two matters.
        wxWindow* inputSettings = wizard.inputSsl->GetNextSibling();
        EXPECT_TRUE(inputSettings->IsEnabled());

        ClickButtonLabelled(shown, "< Previous");
        Choose(wizard.Type("UDP"));
        ClickButton(shown, wxID_OK);
        for (wxWindow* row : {static_cast<wxWindow*>(wizard.inputSsl), static_cast<wxWindow*>(wizard.destinationSsl),
                              static_cast<wxWindow*>(wizard.proxy), static_cast<wxWindow*>(wizard.relay),
                              FindLabelled(shown, "About HTTP tunneling"),
                              FindLabelled(shown, "About Routeseek Online Service")})
            EXPECT_FALSE(row->IsShownOnScreen()) << row->GetLabel();
        EXPECT_TRUE(wizard.inputPort->IsShownOnScreen());
        SaveDialogScreenshot(shown, "TunnelRuleShortDlg-step2-udp");

        ClickButtonLabelled(shown, "< Previous");
        Choose(wizard.Type("FTP"));
        ClickButton(shown, wxID_OK);
        // The box was ticked under TCP and hidden under UDP. Being hidden must not clear it, and
        // its settings button stays usable; only the label follows the type.
        EXPECT_TRUE(wizard.inputSsl->IsShownOnScreen());
        EXPECT_TRUE(wizard.inputSsl->GetValue());
        EXPECT_TRUE(inputSettings->IsEnabled());
        EXPECT_EQ(wizard.inputSsl->GetLabel(), "FTP over SSL/TLS (FTPS)");
        EXPECT_NE(FindLabelled(shown, "FTP server"), nullptr);

        ClickButtonLabelled(shown, "< Previous");
        Choose(wizard.Type("TCP"));
        ClickButton(shown, wxID_OK);
        EXPECT_TRUE(wizard.relay->IsShownOnScreen());
        EXPECT_EQ(wizard.inputSsl->GetLabel(), "Secure connection (SSL/TLS)");
        EXPECT_NE(FindLabelled(shown, "Destination"), nullptr);
        // Clearing the box drops the certificate again.
        Tick(wizard.inputSsl, false);
        // The settings button follows the box. It is ticked again afterwards so that the finished
        // rule carries a certificate.
        EXPECT_FALSE(inputSettings->IsEnabled());
        Tick(wizard.inputSsl, true);

        wizard.inputPort->ChangeValue("2000");
        wizard.host->ChangeValue("127.0.0.1");
        wizard.destinationPort->ChangeValue("2001");
        ClickButton(shown, wxID_OK);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    // Searching backwards from position 0 can only match at the very start, so this is a test for
    // the prefix. The certificate part that follows is checked only for the word "anonymous".
    EXPECT_EQ(InputOf(dialog.GetRule()).rfind(L"tcp://*:2000", 0), 0u);
    EXPECT_NE(InputOf(dialog.GetRule()).find(L"anonymous"), std::wstring::npos);
}

TEST_F(TunnelRuleShortDlgTest, TheRouterEntryAsksOnceAndTellsTheAddressEachTime)
{
    environment.service.routerFound = true;
    environment.service.externalAddress = L"203.0.113.7";
    TunnelRuleShortDlg dialog(environment, nullptr);
    // The wizard first, then the dialogs it opens.
    script.Drive(kNewTitle, [&](wxDialog& shown) {
        Wizard wizard(shown);
        ClickButton(shown, wxID_OK);
        // The router mapping comes after all the adapters, so its position depends on how many
        // there are.
        const int router = static_cast<int>(wizard.adapter->GetCount()) - 1;
        EXPECT_EQ(wizard.adapter->GetString(router), "UPnP Router Port Mapping");
        Select(wizard.adapter, router);
        // Leaving the entry and returning to it makes the second choice a real change. The notice
        // then comes again, but the address is not requested again.
        Select(wizard.adapter, 0);
        Select(wizard.adapter, router);
        // Port 0 is what a router must not be asked to map: the module's reason keeps the wizard open.
        wizard.inputPort->ChangeValue("0");
        wizard.host->ChangeValue("127.0.0.1");
        wizard.destinationPort->ChangeValue("80");
        ClickButton(shown, wxID_OK);
        EXPECT_TRUE(shown.IsModal());
        // Exactly one message, and the dialog is still modal. With a valid port the same button
        // then finishes the wizard.
        EXPECT_EQ(Warnings().size(), 1u);
        wizard.inputPort->ChangeValue("8080");
        ClickButton(shown, wxID_OK);
    });
    script.Answer("UPnP Router Port Mapping", wxID_OK);
    script.Answer("UPnP Router Port Mapping", wxID_OK);
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(environment.service.upnpRequests, 1);
    const std::vector<std::string> notice(2, "UPnP Router Port Mapping: External IP address 203.0.113.7 will be used.");
    // The wizard itself is the first dialog seen and the two notices follow. The comparison below
    // skips the first entry for that reason.
    ASSERT_EQ(script.Seen().size(), 3u);
    EXPECT_EQ(std::vector<std::string>(script.Seen().begin() + 1, script.Seen().end()), notice);
    // The mapping is expressed by the scheme, and no adapter id is stored.
    EXPECT_EQ(InputOf(dialog.GetRule()), L"upnp_tcp://*:8080");
}

TEST_F(TunnelRuleShortDlgTest, WithoutARouterTheEntryWarnsAndTellsNothing)
{
    TunnelRuleShortDlg dialog(environment, nullptr);
    script.Drive(kNewTitle, [&](wxDialog& shown) {
        Wizard wizard(shown);
        ClickButton(shown, wxID_OK);
        // No router was set up in the fake service, so choosing the last entry makes the search
        // fail.
        Select(wizard.adapter, static_cast<int>(wizard.adapter->GetCount()) - 1);
        ClickButton(shown, wxID_CANCEL);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(Warnings(),
              std::vector<std::string>{"Could not find router with the UPnP support in the local network."});
}

// The proxy box asks for the first proxy at once: Cancel clears the box again, OK keeps it. A proxy port
// 0 is refused by the module with its own reason and keeps the wizard open.
TEST_F(TunnelRuleShortDlgTest, TheProxyBoxAsksForTheFirstProxy)
{
    TunnelRuleShortDlg dialog(environment, nullptr);
    script.Drive(kNewTitle, [&](wxDialog& shown) {
        Wizard wizard(shown);
        ClickButton(shown, wxID_OK);
        wxWindow* settings = wizard.proxy->GetNextSibling();
        // The first scripted proxy dialog is cancelled inside this call, so the box is already
        // clear again on the next line.
        Tick(wizard.proxy, true);
        EXPECT_FALSE(wizard.proxy->GetValue());
        EXPECT_FALSE(settings->IsEnabled());
        Tick(wizard.proxy, true);
        EXPECT_TRUE(wizard.proxy->GetValue());
        EXPECT_TRUE(settings->IsEnabled());

        wizard.inputPort->ChangeValue("2000");
        wizard.host->ChangeValue("127.0.0.1");
        wizard.destinationPort->ChangeValue("80");
        // The settings button opens the proxy dialog once more, and this time the script enters
        // port 0.
        ClickButton(*settings->GetParent(), settings->GetId());
        ClickButton(shown, wxID_OK);
        EXPECT_TRUE(shown.IsModal());
        ASSERT_EQ(Warnings().size(), 1u);
        // The exact wording belongs to the module. The test only makes sure that it is not the
        // wizard's message about its own port fields.
        EXPECT_NE(Warnings()[0], "Please, provide a valid network port.");
        ClickButton(*settings->GetParent(), settings->GetId());
        ClickButton(shown, wxID_OK);
    });
    // Makes a step that fills in the proxy's host and port and confirms. The port is captured by
    // value because the step runs later; it points to a string literal, which lasts.
    const auto proxyWithPort = [](const char* port) {
        return [port](wxDialog& proxy) {
            const std::vector<wxTextCtrl*> fields = DescendantsOfType<wxTextCtrl>(proxy);
            fields.at(0)->ChangeValue("proxy.local");
            fields.at(1)->ChangeValue(port);
            ClickButton(proxy, wxID_OK);
        };
    };
    // The four steps match the four openings in order: the first tick is cancelled, the second
    // gets 3128, the settings button then brings port 0, and a last visit puts 3128 back.
    script.Drive("Proxy server settings", [](wxDialog& proxy) { ClickButton(proxy, wxID_CANCEL); });
    script.Drive("Proxy server settings", proxyWithPort("3128"));
    script.Drive("Proxy server settings", proxyWithPort("0"));
    script.Drive("Proxy server settings", proxyWithPort("3128"));
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(DestinationOf(dialog.GetRule()), ProxiedDestination(L"127.0.0.1", 80, false));
}

// The FTP-over-HTTP notice comes for FTP through the relay service, unless the proxy box (which had
// its own) is ticked already; never for TCP.
TEST_F(TunnelRuleShortDlgTest, TheRelayServiceNoticeIsForFtpAlone)
{
    // Starting from a rule that already has a proxy opens the form with the box ticked. Ticking it
    // by hand would open the proxy dialog and spoil the count of dialogs.
    Korvane::TunnelRule proxied = OneToOneRule(L"tcp://*:21?adapter=all", ProxiedDestination(L"ftp.local", 21, false));
    SetFtpTunnel(proxied, true);
    const struct
    {
        const char* what;
        const char* type;
        bool withProxy;
        bool notice;
    } rows[] = {{"FTP", "FTP", false, true}, {"TCP", "TCP", false, false}, {"FTP with proxy", "FTP", true, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The settings are shared by the rows, so a flag stored during one row must not decide the
        // next.
        environment.settings.bools.clear();
        std::unique_ptr<TunnelRuleShortDlg> dialog(row.withProxy ? new TunnelRuleShortDlg(environment, nullptr, proxied)
                                                                 : new TunnelRuleShortDlg(environment, nullptr));
        // The list of seen dialogs grows through all the rows, so only the difference belongs to
        // this one: 2 for the wizard and the notice, 1 for the wizard alone.
        const size_t seen = script.Seen().size();
        script.Drive(row.withProxy ? "Edit FTP tunnel rule" : kNewTitle, [&](wxDialog& shown) {
            Wizard wizard(shown);
            // The editing form has no type to choose and no "Next >" to press; its fields are
            // there from the start.
            if (!row.withProxy) {
                Choose(wizard.Type(row.type));
                ClickButton(shown, wxID_OK);
            }
            EXPECT_EQ(wizard.proxy->GetValue(), row.withProxy);
            Tick(wizard.relay, true);
            ClickButton(shown, wxID_CANCEL);
        });
        if (row.notice)
            script.Drive(Editors::kFtpOverHttpNoticeTitle, [](wxDialog& notice) { ClickButton(notice, wxID_CANCEL); });
        EXPECT_EQ(dialog->ShowModal(), wxID_CANCEL);
        EXPECT_EQ(script.Seen().size() - seen, row.notice ? 2u : 1u);
    }
}

TEST_F(TunnelRuleShortDlgTest, AdvancedModeYesSavesTheFieldsOfStepTwoFirst)
{
    TunnelRuleShortDlg dialog(environment, nullptr);
    script.Drive(kNewTitle, [&](wxDialog& shown) {
        Wizard wizard(shown);
        // From step 1: the empty endpoint fields are the ones refused.
        ClickButtonLabelled(shown, "Advanced mode...");
        EXPECT_TRUE(shown.IsModal());
        EXPECT_TRUE(wizard.OnStepTwo());
        EXPECT_FALSE(dialog.IsAdvancedMode());
        // Both ports and the host are empty, yet one message comes: checking stops at the first
        // field refused.
        EXPECT_EQ(Warnings(), std::vector<std::string>{"Please, provide a valid network port."});

        wizard.inputPort->ChangeValue("2000");
        wizard.host->ChangeValue("bad host");
        wizard.destinationPort->ChangeValue("2001");
        ClickButtonLabelled(shown, "Advanced mode...");
        EXPECT_TRUE(shown.IsModal());
        EXPECT_FALSE(dialog.IsAdvancedMode());
        // The focus lands on the refused field. Both ports are valid by now, so the host is the
        // one left to complain about.
        EXPECT_EQ(wxWindow::FindFocus(), wizard.host);

        wizard.host->ChangeValue("127.0.0.1");
        ClickButtonLabelled(shown, "Advanced mode...");
    });
    // Each of the three clicks on "Advanced mode..." asks the question again. The first two
    // answers of Yes run into refused fields, and the third one ends the dialog.
    for (int answer = 0; answer < 3; ++answer)
        script.Answer("Rule edit", wxID_YES);
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_TRUE(dialog.IsAdvancedMode());
    // The adapter was not touched, so the input has the first entry's id, "all".
    EXPECT_EQ(InputOf(dialog.GetRule()), L"tcp://*:2000?adapter=all");
}

TEST_F(TunnelRuleShortDlgTest, AdvancedModeNoEndsAsCancelAndCancelStays)
{
    TunnelRuleShortDlg dialog(environment, nullptr);
    script.Drive(kNewTitle, [&](wxDialog& shown) {
        Wizard wizard(shown);
        wizard.name->ChangeValue("kept out");
        ClickButtonLabelled(shown, "Advanced mode...");
        EXPECT_TRUE(shown.IsModal());
        EXPECT_FALSE(wizard.OnStepTwo());
        EXPECT_FALSE(dialog.IsAdvancedMode());
        ClickButtonLabelled(shown, "Advanced mode...");
    });
    // The answers are used in order. Cancel keeps the wizard open on step 1 with the hand-over not
    // set; No then closes it.
    script.Answer("Rule edit", wxID_CANCEL);
    script.Answer("Rule edit", wxID_NO);
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    // The dialog ends with Cancel's code but still tells that advanced mode was asked for, so a
    // caller has to look at both.
    EXPECT_TRUE(dialog.IsAdvancedMode());
    // The name typed before the No never reaches the rule.
    EXPECT_STREQ(dialog.GetRule().GetName().GetCStr(), L"");
    const std::vector<std::string> seen = script.Seen();
    // The wizard plus one question for each of the two clicks.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1], "Rule edit: Save current changes?");
}

TEST_F(TunnelRuleShortDlgTest, PipesAndSerialLinesHaveTheirOwnPages)
{
    TunnelRuleShortDlg dialog(environment, nullptr);
    script.Drive(kNewTitle, [&](wxDialog& shown) {
        Wizard wizard(shown);
        Choose(wizard.Type("Named Pipe"));
        // The type was changed by its event, so this also shows that the link goes by the current
        // choice.
        EXPECT_FALSE(FindLabelled(shown, "More about FTP tunneling")->IsShown());
        ClickButton(shown, wxID_OK);
        EXPECT_TRUE(wizard.inputPipe->IsShownOnScreen());
        EXPECT_FALSE(wizard.inputPort->IsShownOnScreen());
        SaveDialogScreenshot(shown, "TunnelRuleShortDlg-step2-pipe");

        ClickButtonLabelled(shown, "< Previous");
        Choose(wizard.Type("Serial Line"));
        ClickButton(shown, wxID_OK);
        EXPECT_FALSE(wizard.inputPipe->IsShownOnScreen());
        // The first combo box is the input's line and the second the destination's.
        ASSERT_EQ(wizard.serialLines.size(), 2u);
        EXPECT_TRUE(wizard.serialLines[0]->IsShownOnScreen());
        EXPECT_EQ(wizard.serialLines[0]->GetValue(), "COM1");
        SaveDialogScreenshot(shown, "TunnelRuleShortDlg-step2-serial");
        // An empty line is refused, with the field named.
        wizard.serialLines[0]->ChangeValue("");
        ClickButton(shown, wxID_OK);
        EXPECT_TRUE(shown.IsModal());
        ASSERT_EQ(Warnings().size(), 1u);
        EXPECT_NE(Warnings()[0].find("serial line"), std::string::npos) << Warnings()[0];
        wizard.serialLines[0]->ChangeValue("/dev/pts/90");
        wizard.serialLines[1]->ChangeValue("/dev/pts/91");
        // The hidden pipe page's empty names are not checked.
        ClickButton(shown, wxID_OK);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    // Only the line names were changed, so the remaining parts are the values that the wizard
    // offers by default.
    EXPECT_EQ(InputOf(dialog.GetRule()),
              CreateSerialResourceIdentifier(L"/dev/pts/90", L"9600", L"8", L"1", L"none", L"XON/XOFF"));
    // A line is opened, never listened on.
    EXPECT_FALSE(dynamic_cast<const Korvane::TunnelRule&>(dialog.GetRule()).GetInputs()[0].IsCombinedAcceptor());
    // The same key that the first test reads back to preselect "Serial Line".
    EXPECT_EQ(environment.settings.texts[Editors::kWizardTypeTemplateKey], L"serial");
}

// The editing form shows the rule's fields at once; a rule only renamed keeps its listener as it was.
TEST_F(TunnelRuleShortDlgTest, TheEditingFormKeepsWhatItDidNotTouch)
{
    // The input's host is not taken from an adapter entry, so the wizard has to show it as an
    // extra entry marked "(as stored)" and write it back unchanged.
    const Korvane::TunnelRule rule =
        OneToOneRule(L"tcp://127.0.0.2:2526", ProxiedDestination(L"127.0.0.1", 80, true));
    // Kept for the comparison at the end: an equal UUID shows that renaming did not replace the
    // input with a new endpoint that merely looks the same.
    const std::wstring inputUuid = rule.GetInputs()[0].GetUuid().GetCStr();
    TunnelRuleShortDlg dialog(environment, nullptr, rule);
    script.Drive("Edit tunnel rule", [&](wxDialog& shown) {
        Wizard wizard(shown);
        EXPECT_TRUE(wizard.name->IsShownOnScreen());
        // Name and port are visible together, unlike in the wizard for a new rule, which shows
        // them on separate steps.
        EXPECT_TRUE(wizard.inputPort->IsShownOnScreen());
        EXPECT_FALSE(wizard.Previous()->IsShown());
        EXPECT_FALSE(wizard.Type("TCP")->IsShownOnScreen());
        EXPECT_EQ(wizard.adapter->GetStringSelection(), "127.0.0.2 (as stored)");
        EXPECT_TRUE(wizard.destinationSsl->GetValue());
        EXPECT_TRUE(wizard.proxy->GetValue());
        EXPECT_TRUE(wizard.proxy->GetNextSibling()->IsEnabled());
        SaveDialogScreenshot(shown, "TunnelRuleShortDlg-edit");
        ClickButton(shown, wxID_HELP);
        // Enter submits the editing form.
        TypeIntoAndPressEnter(wizard.name, "renamed", [&] { return !shown.IsModal(); });
        // If Enter did nothing, the modal loop would have no further step to end it. The failure
        // is recorded and the dialog cancelled, so the test run goes on.
        if (shown.IsModal()) {
            ADD_FAILURE() << "Enter did not end the dialog";
            ClickButton(shown, wxID_CANCEL);
        }
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(environment.helpTopics, std::vector<std::string>{"rule"});
    EXPECT_STREQ(dialog.GetRule().GetName().GetCStr(), L"renamed");
    EXPECT_EQ(InputOf(dialog.GetRule()), L"tcp://127.0.0.2:2526");
    EXPECT_STREQ(dynamic_cast<const Korvane::TunnelRule&>(dialog.GetRule()).GetInputs()[0].GetUuid().GetCStr(),
                 inputUuid.c_str());

    // Unchanged: Cancel's code.
    TunnelRuleShortDlg unchanged(environment, nullptr, rule);
    // Confirming without a change returns the code of Cancel, so a caller that reacts to wxID_OK
    // has nothing to save.
    script.Drive("Edit tunnel rule", [](wxDialog& shown) { ClickButton(shown, wxID_OK); });
    EXPECT_EQ(unchanged.ShowModal(), wxID_CANCEL);
}

TEST_F(TunnelRuleShortDlgTest, CancelWarnsOfAListenerOnAnInactiveAdapter)
{
    const Korvane::TunnelRule rule = OneToOneRule(L"tcp://*:2526?adapter=wlan0", L"tcp://127.0.0.1:80");
    TunnelRuleShortDlg dialog(environment, nullptr, rule);
    script.Drive("Edit tunnel rule", [&](wxDialog& shown) {
        Wizard wizard(shown);
        // Entry 3 is wlan0, found again from the id in the stored identifier.
        EXPECT_EQ(wizard.adapter->GetSelection(), 3);
        // Without the certificate manager the SSL settings change nothing.
        Tick(wizard.inputSsl, true);
        ClickButton(*wizard.inputSsl->GetParent(), wizard.inputSsl->GetNextSibling()->GetId());
        EXPECT_TRUE(wizard.inputSsl->GetValue());
        // The warning is about the rule as it stands, so leaving by Cancel does not suppress it.
        ClickButton(shown, wxID_CANCEL);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(Warnings(), std::vector<std::string>{
                              "Some endpoints using inactive network adapter (IP address not assigned). If adapter "
                              "still be inactive at rule enabling - error will occur for this endpoint."});
    // The SSL box ticked above has left no trace: after Cancel the rule still has its first
    // identifier.
    EXPECT_EQ(InputOf(dialog.GetRule()), L"tcp://*:2526?adapter=wlan0");
}

// An edited rule handed over unchanged: the dialog ends as Cancel does, and still tells the hand-over.
TEST_F(TunnelRuleShortDlgTest, AdvancedModeYesOnAnUnchangedRuleEndsWithCancel)
{
    const Korvane::TunnelRule rule = OneToOneRule(L"tcp://*:2526?adapter=loopback", L"tcp://127.0.0.1:80");
    TunnelRuleShortDlg dialog(environment, nullptr, rule);
    script.Drive("Edit tunnel rule", [](wxDialog& shown) { ClickButtonLabelled(shown, "Advanced mode..."); });
    script.Answer("Rule edit", wxID_YES);
    // Yes saves first, but with nothing changed the result is Cancel's code. Whether to open the
    // other dialog therefore depends on IsAdvancedMode, not on this code.
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_TRUE(dialog.IsAdvancedMode());
}
