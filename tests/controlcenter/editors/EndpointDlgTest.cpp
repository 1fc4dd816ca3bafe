/*
 * Exercises the endpoint dialog on its real controls and checks what it shows, warns about,
 * returns and stores. A test queues steps with script.Drive under the title of the dialog they are
 * for, then calls ShowModal; the steps run inside that modal loop, and nested dialogs need their
 * own steps queued before the click that opens them. Results are read from the controls, the
 * return code, GetEndpoint and the environment, which records settings, help topics and opened
 * pages. The environment lasts for a whole test, so templates and warnings left by one dialog are
 * still there for the next.
 */
#include "EndpointDlg.h"

#include "EditorDialogTest.h"
#include "EndpointDlgTesting.h"
#include "GuiTesting.h"

#include <Korvane/Mods/Inet/TcpEndpointAddress.h>

#include <algorithm>

#include <wx/button.h>
#include <wx/hyperlink.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

using namespace KorvaneTest;

namespace {

Korvane::RuleEndpoint Combined(const wchar_t* identifier, bool accepting)
{
    return Korvane::RuleEndpoint(Korvane::BasicString<wchar_t>(identifier), accepting);
}

// Copies the text into a std::wstring, so tests compare characters and not pointers. Meant for an
// endpoint with a single identifier; tests with split channels read the reading and writing
// identifiers separately.
std::wstring CombinedIdentifier(const EndpointDlg& dialog)
{
    return dialog.GetEndpoint().GetCombinedResourceIdentifier().GetCStr();
}

} // namespace

class EndpointDlgTest : public EditorDialogTest
{
protected:
    void SetUp() override
    {
        EditorDialogTest::SetUp();
        // The adapter entries that tests choose, such as eth0 with an address and wlan0 without
        // one, come from this list, so it is filled before a test builds its dialog.
        environment.service.adapters = TypicalAdapters();
    }
};

TEST_F(EndpointDlgTest, TitlesHelpTopicsAndTheFtpVariants)
{
    // The two input rows share one title, so the help topic is what tells the ordinary input
    // dialog from the FTP one.
    struct Row
    {
        bool isInput, isFtp;
        const char* title;
        const char* topic;
    } rows[] = {
        {true, false, "Tunnel input endpoint setup", "dialogs/custom-endpoint"},
        {false, false, "Tunnel output new endpoint setup", "dialogs/custom-endpoint"},
        {true, true, "Tunnel input endpoint setup", "dialogs/ftp-tunnel-input"},
        {false, true, "FTP server setup", "dialogs/ftp-server-setup"},
    };
    for (const Row& row : rows) {
        environment.helpTopics.clear();
        EndpointDlg dialog(environment, nullptr, row.isInput, row.isFtp);
        script.Drive(row.title, [&](wxDialog& shown) {
            EndpointChannel channel(shown, true);
            EXPECT_EQ(IsVisible(shown.FindWindow(EndpointDlg::ID_SEPARATION)), !row.isFtp) << row.title;
            EXPECT_EQ(IsVisible(channel.Type()), !row.isFtp);
            EXPECT_EQ(IsVisible(channel.Protocol()), !row.isFtp);
            // Constrains the FTP rows only: the action choice must be hidden there. For the others
            // it may go either way, since an ordinary output dialog has no action to choose
            // either.
            EXPECT_FALSE(IsVisible(channel.TcpAction()) && row.isFtp);
            EXPECT_EQ(channel.Port()->GetValue(), row.isFtp ? "21" : "");
            EXPECT_EQ(channel.Ssl()->GetLabel(), row.isFtp ? "FTP over SSL/TLS (FTPS)" : "Secure connection (SSL/TLS)");
            EXPECT_EQ(FindLabelled(shown, row.isFtp ? "FTP server host:" : "Host:") != nullptr, true);
            EXPECT_EQ(channel.Adapter()->FindString("UPnP Router Port Mapping") != wxNOT_FOUND, !row.isFtp);
            const wxSize size = shown.GetSize();
            EXPECT_GE(size.GetWidth(), 535);
            EXPECT_GE(size.GetHeight(), 550);
            ClickButton(shown, wxID_HELP);
            ClickButton(shown, wxID_CANCEL);
        });
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
        EXPECT_EQ(environment.helpTopics, std::vector<std::string>{row.topic}) << row.title;
    }
}

// The rows each channel shows follow the model's table on the real controls.
TEST_F(EndpointDlgTest, RowsFollowTypeProtocolActionAndRole)
{
    EndpointDlg dialog(environment, nullptr, true, false);
    script.Drive("Tunnel input endpoint setup", [&](wxDialog& shown) {
        EndpointChannel read(shown, true);
        EndpointChannel write(shown, false);
        // A new input accepts TCP connections on an adapter.
        EXPECT_TRUE(IsVisible(read.Adapter()));
        EXPECT_FALSE(IsVisible(read.Host()));
        EXPECT_TRUE(IsVisible(read.Ssl()));
        EXPECT_FALSE(IsVisible(read.Proxy()));
        EXPECT_FALSE(IsVisible(read.ExternalIp()));
        EXPECT_FALSE(IsVisible(write.Type())) << "one endpoint";
        EXPECT_EQ(FindLabelled(shown, "Endpoint")->GetLabel(), "Endpoint");

        // Kept to compare with the height after the tour through the other types, which must end
        // on the same rows.
        const int heightAccepting = shown.GetClientSize().GetHeight();
        // Connecting swaps the adapter list for a host field and brings in the proxy and relay
        // boxes. The UDP action choice must follow to entry 1, connect, so that changing the
        // protocol later keeps the role.
        Choose(read.TcpAction(), "open a connection to this endpoint");
        EXPECT_FALSE(IsVisible(read.Adapter()));
        EXPECT_TRUE(IsVisible(read.Host()));
        EXPECT_TRUE(IsVisible(read.Proxy()));
        EXPECT_TRUE(IsVisible(read.Relay()));
        EXPECT_EQ(read.UdpAction()->GetSelection(), 1) << "the two action choices stay equal";

        Choose(read.Protocol(), "UDP");
        EXPECT_TRUE(IsVisible(read.UdpAction()));
        EXPECT_FALSE(IsVisible(read.TcpAction()));
        EXPECT_FALSE(IsVisible(read.Ssl()));
        EXPECT_FALSE(IsVisible(read.Proxy()));
        EXPECT_FALSE(IsVisible(read.Relay()));

        // A named pipe uses the TCP action choice whatever protocol was selected before, here UDP;
        // a serial line has no accept or connect role, so the choice disappears there.
        Choose(read.Type(), "named pipe");
        EXPECT_TRUE(IsVisible(read.PipeName()));
        EXPECT_FALSE(IsVisible(read.Port()));
        EXPECT_FALSE(IsVisible(read.Protocol()));
        EXPECT_TRUE(IsVisible(read.TcpAction()));

        Choose(read.Type(), "serial");
        EXPECT_TRUE(IsVisible(read.SerialLine()));
        EXPECT_TRUE(IsVisible(read.BaudRate()));
        EXPECT_FALSE(IsVisible(read.TcpAction()));
        EXPECT_FALSE(IsVisible(read.PipeName()));
        EXPECT_EQ(read.SerialLine()->GetValue(), "COM1");
        EXPECT_EQ(read.Parity()->GetStringSelection(), "none");
        EXPECT_EQ(read.FlowControl()->GetStringSelection(), "XON/XOFF");

        Choose(read.Type(), "network connection");
        Choose(read.Protocol(), "TCP");
        Choose(read.TcpAction(), "wait and accept connections");
        EXPECT_EQ(shown.GetClientSize().GetHeight(), heightAccepting) << "the same rows take the same room";

        // The reading channel accepts at this point, so the writing channel, never touched until
        // now, must come up connecting: its host field shows at once.
        Choose(dynamic_cast<wxChoice*>(shown.FindWindow(EndpointDlg::ID_SEPARATION)), "I/O channels separation");
        EXPECT_TRUE(IsVisible(write.Type()));
        EXPECT_TRUE(IsVisible(write.Host())) << "the writing channel connects";
        EXPECT_TRUE(IsVisible(write.TcpAction()));
        EXPECT_NE(FindLabelled(shown, "Endpoint: reading"), nullptr);
        EXPECT_NE(FindLabelled(shown, "Endpoint: writing"), nullptr);
        ClickButton(shown, wxID_CANCEL);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);

    // An output endpoint connects and has no action to choose, so the host and proxy rows show
    // without a selection being made first.
    EndpointDlg destination(environment, nullptr, false, false);
    script.Drive("Tunnel output new endpoint setup", [&](wxDialog& shown) {
        EndpointChannel read(shown, true);
        EXPECT_FALSE(IsVisible(read.TcpAction()));
        EXPECT_FALSE(IsVisible(read.Adapter()));
        EXPECT_TRUE(IsVisible(read.Host()));
        EXPECT_TRUE(IsVisible(read.Proxy()));
        ClickButton(shown, wxID_CANCEL);
    });
    destination.ShowModal();
}

// Real key presses: the refused letter never shows and the caret stays where it was typed.
TEST_F(EndpointDlgTest, APortFieldKeepsItsDigits)
{
    EndpointDlg dialog(environment, nullptr, false, false);
    script.Drive("Tunnel output new endpoint setup", [&](wxDialog& shown) {
        wxTextCtrl* port = EndpointChannel(shown, true).Port();
        // The simulator types into whatever window has the focus, and a window can take it only
        // once it is on the screen; both are therefore waited for before the keys go out.
        ASSERT_TRUE(PumpUntil([&] { return shown.IsShownOnScreen(); }));
        port->SetFocus();
        ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == port; }));
        wxUIActionSimulator keys;
        keys.Text("80a");
        // The condition is never true, so this simply handles events for the full 0.3 seconds and
        // lets the simulated keys arrive.
        PumpUntil([&] { return false; }, 0.3);
        // Typing 80a would leave the caret at 3; with the letter refused it has to be back at 2,
        // behind the two digits.
        EXPECT_EQ(port->GetValue(), "80");
        EXPECT_EQ(port->GetInsertionPoint(), 2) << "one place before the letter's";
        // Enter in a field confirms the dialog.
        EndpointChannel(shown, true).Host()->ChangeValue("127.0.0.1");
        keys.Char(WXK_RETURN);
        // Should Enter not work, the dialog is cancelled after three seconds, so that ShowModal
        // returns and the test fails on the code below instead of waiting forever.
        PumpUntil([&] { return !shown.IsModal(); }, 3);
        if (shown.IsModal())
            ClickButton(shown, wxID_CANCEL);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(CombinedIdentifier(dialog), L"tcp://127.0.0.1:80");
}

TEST_F(EndpointDlgTest, SslOnSetsTheAnonymousCertificateAndOffClearsIt)
{
    EndpointDlg dialog(environment, nullptr, false, false);
    script.Drive("Tunnel output new endpoint setup", [&](wxDialog& shown) {
        EndpointChannel read(shown, true);
        EXPECT_FALSE(read.SslSettings()->IsEnabled());
        // On, off and on again: the last tick must set the certificate afresh, although its
        // settings dialog is never opened.
        Tick(read.Ssl(), true);
        EXPECT_TRUE(read.SslSettings()->IsEnabled());
        Tick(read.Ssl(), false);
        EXPECT_FALSE(read.SslSettings()->IsEnabled());
        Tick(read.Ssl(), true);
        read.Host()->ChangeValue("127.0.0.1");
        read.Port()->ChangeValue("443");
        ClickButton(shown, wxID_OK);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    using Korvane::Mods::Inet::TcpEndpointAddress;
    EXPECT_EQ(CombinedIdentifier(dialog),
              TcpEndpointAddress::CreateResourceIdentifier(
                  L"127.0.0.1", 443, TcpEndpointAddress::GetAnonymousSslCertificateMagicName(), {})
                  .GetCStr());
}

TEST_F(EndpointDlgTest, ProxyBoxRunsTheProxyDialogsWhenTheCascadeIsEmpty)
{
    // Ticking the box opens the proxy dialog and does not return before it closes. The step for
    // that dialog is therefore queued ahead of each Tick that opens one, and the checks after Tick
    // already see its outcome.
    EndpointDlg dialog(environment, nullptr, false, false);
    script.Drive("Tunnel output new endpoint setup", [&](wxDialog& shown) {
        EndpointChannel read(shown, true);
        // Cancelled: the box stays clear.
        script.Drive("Proxy server settings", [](wxDialog& proxy) { ClickButton(proxy, wxID_CANCEL); });
        Tick(read.Proxy(), true);
        EXPECT_FALSE(read.Proxy()->GetValue());
        EXPECT_FALSE(read.ProxySettings()->IsEnabled());

        script.Drive("Proxy server settings", [](wxDialog& proxy) {
            DescendantsOfType<wxTextCtrl>(proxy).front()->ChangeValue("192.0.2.1");
            ClickButton(proxy, wxID_OK);
        });
        Tick(read.Proxy(), true);
        EXPECT_TRUE(read.Proxy()->GetValue());
        EXPECT_TRUE(read.ProxySettings()->IsEnabled());

        // Off and on again: the cascade was emptied, so the proxy dialog comes again.
        Tick(read.Proxy(), false);
        script.Drive("Proxy server settings", [](wxDialog& proxy) {
            EXPECT_EQ(DescendantsOfType<wxTextCtrl>(proxy).front()->GetValue(), "");
            DescendantsOfType<wxTextCtrl>(proxy).front()->ChangeValue("192.0.2.2");
            ClickButton(proxy, wxID_OK);
        });
        Tick(read.Proxy(), true);

        // "Settings..." with a second proxy through the cascade request.
        script.Drive("Proxy server settings",
                     [](wxDialog& proxy) { ClickButtonLabelled(proxy, "Create proxy cascade"); });
        // The button raises a question before the cascade dialog opens, and the cascade then
        // starts with the one proxy entered so far, 192.0.2.2. The steps are queued in the order
        // the windows appear.
        script.Answer("Proxy server settings edit", wxID_YES);
        script.Drive("Cascade HTTP tunnel settings", [](wxDialog& cascade) {
            EXPECT_EQ(DescendantsOfType<wxListBox>(cascade).front()->GetCount(), 1u);
            ClickButton(cascade, wxID_OK);
        });
        ClickButton(shown, EndpointDlg::ID_PROXY_SETTINGS);
        read.Host()->ChangeValue("203.0.113.5");
        read.Port()->ChangeValue("80");
        ClickButton(shown, wxID_OK);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    const std::wstring identifier = CombinedIdentifier(dialog);
    // Only the proxy from the second round may be in the result; the first one must leave no
    // trace.
    EXPECT_NE(identifier.find(L"192.0.2.2"), std::wstring::npos) << identifier;
    EXPECT_EQ(identifier.find(L"192.0.2.1"), std::wstring::npos) << identifier;
}

// An FTP tunnel through an HTTP proxy or the relay works in passive mode only: the notice says so once.
TEST_F(EndpointDlgTest, TheFtpOverHttpNoticeOnlyInFtpDialogsAndOnlyForTheFirstOfTheTwoBoxes)
{
    EndpointDlg dialog(environment, nullptr, false, true);
    script.Drive("FTP server setup", [&](wxDialog& shown) {
        EndpointChannel read(shown, true);
        script.Drive("FTP tunnel over HTTP tunnel", [](wxDialog& notice) { ClickButton(notice, wxID_CANCEL); });
        Tick(read.Relay(), true);
        // With the relay box ticked, the proxy box gives no notice.
        script.Drive("Proxy server settings", [](wxDialog& proxy) { ClickButton(proxy, wxID_CANCEL); });
        Tick(read.Proxy(), true);
        ClickButton(shown, wxID_CANCEL);
    });
    dialog.ShowModal();
    // The exact list of titles proves that there was one notice: a second one for the proxy box
    // would appear as an extra entry.
    EXPECT_EQ(script.Seen(),
              (std::vector<std::string>{"FTP server setup", "FTP tunnel over HTTP tunnel", "Proxy server settings"}));

    EndpointDlg ordinary(environment, nullptr, false, false);
    script.Drive("Tunnel output new endpoint setup", [&](wxDialog& shown) {
        Tick(EndpointChannel(shown, true).Relay(), true);
        ClickButton(shown, wxID_CANCEL);
    });
    ordinary.ShowModal();
}

// Only one channel accepts, and an accepting channel goes through no proxy.
TEST_F(EndpointDlgTest, OneChannelAcceptingMakesTheOtherConnect)
{
    Korvane::Mods::Inet::Proxy proxy;
    proxy.host = L"192.0.2.1";
    proxy.port = 3128;
    // The address class returns its own string type; copying to std::wstring within this statement
    // keeps the text after that temporary is gone.
    const std::wstring proxied =
        Korvane::Mods::Inet::TcpEndpointAddress::CreateResourceIdentifier(L"127.0.0.1", 7000, {}, {}, {proxy})
            .GetCStr();
    Korvane::RuleEndpoint endpoint(Korvane::BasicString<wchar_t>(L"tcp://*:7001?adapter=loopback"),
                                   Korvane::BasicString<wchar_t>(proxied.c_str()), Korvane::Endpoint::ACCEPTOR_READER);
    EndpointDlg dialog(environment, nullptr, endpoint, true, false);
    script.Drive("Tunnel input endpoint setup", [&](wxDialog& shown) {
        EndpointChannel read(shown, true);
        EndpointChannel write(shown, false);
        EXPECT_EQ(read.TcpAction()->GetSelection(), 0);
        EXPECT_EQ(read.Adapter()->GetStringSelection(), "127.0.0.1: Loopback");
        EXPECT_TRUE(write.Proxy()->GetValue());
        // The change is made on the UDP choice although the channel uses TCP. It must carry over
        // to the writing channel's TCP choice and turn both choices of the reading channel to
        // entry 1, connect; the writing channel's proxy goes because it now accepts.
        Choose(write.UdpAction(), "wait and accept datagram");
        EXPECT_EQ(write.TcpAction()->GetSelection(), 0);
        EXPECT_EQ(read.TcpAction()->GetSelection(), 1);
        EXPECT_EQ(read.UdpAction()->GetSelection(), 1);
        EXPECT_FALSE(write.Proxy()->GetValue());
        EXPECT_FALSE(write.ProxySettings()->IsEnabled());
        read.Host()->ChangeValue("127.0.0.1");
        read.Port()->ChangeValue("7002");
        ClickButton(shown, wxID_OK);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    const Korvane::RuleEndpoint& saved = dialog.GetEndpoint();
    EXPECT_EQ(saved.GetReadWriteAcceptor(), Korvane::Endpoint::ACCEPTOR_WRITER);
    EXPECT_STREQ(saved.GetReadResourceIdentifier().GetCStr(), L"tcp://127.0.0.1:7002");
    EXPECT_EQ(std::wstring(saved.GetWriteResourceIdentifier().GetCStr()).find(L"192.0.2.1"), std::wstring::npos);
    EXPECT_EQ(environment.settings.texts["/Rule/Template/Endpoint/Acceptor"], L"writer");
}

TEST_F(EndpointDlgTest, TheFirstSwitchToSeparationCopiesTheType)
{
    EndpointDlg dialog(environment, nullptr, true, false);
    script.Drive("Tunnel input endpoint setup", [&](wxDialog& shown) {
        EndpointChannel read(shown, true);
        EndpointChannel write(shown, false);
        auto* separation = dynamic_cast<wxChoice*>(shown.FindWindow(EndpointDlg::ID_SEPARATION));
        // Serial is copied to the writing channel on the first switch. After that the reading type
        // becomes named pipe, yet the second switch must leave the writing type at serial, so that
        // a later switch does not overwrite what the channel already holds.
        Choose(read.Type(), "serial");
        Choose(separation, "I/O channels separation");
        EXPECT_EQ(write.Type()->GetStringSelection(), "serial");
        EXPECT_TRUE(IsVisible(write.SerialLine()));
        Choose(separation, "one endpoint");
        Choose(read.Type(), "named pipe");
        Choose(separation, "I/O channels separation");
        EXPECT_EQ(write.Type()->GetStringSelection(), "serial") << "only the first switch";
        ClickButton(shown, wxID_CANCEL);
    });
    dialog.ShowModal();

    // An endpoint shown split from the start keeps its writing type.
    Korvane::RuleEndpoint split(Korvane::BasicString<wchar_t>(L"pipe://in"),
                                Korvane::BasicString<wchar_t>(L"udp://127.0.0.1:9"),
                                Korvane::Endpoint::ACCEPTOR_READER);
    // A copy on the switch below would turn the writing type into named pipe; it must stay a
    // network connection, from the stored udp identifier.
    EndpointDlg shownSplit(environment, nullptr, split, true, false);
    script.Drive("Tunnel input endpoint setup", [&](wxDialog& shown) {
        auto* separation = dynamic_cast<wxChoice*>(shown.FindWindow(EndpointDlg::ID_SEPARATION));
        Choose(separation, "one endpoint");
        Choose(separation, "I/O channels separation");
        EXPECT_EQ(EndpointChannel(shown, false).Type()->GetStringSelection(), "network connection");
        ClickButton(shown, wxID_CANCEL);
    });
    shownSplit.ShowModal();
}

TEST_F(EndpointDlgTest, AnInactiveAdapterWarnsWhenChosenAndWhenLeft)
{
    const std::string inactive =
        "Selected inactive network adapter (IP address not assigned). If adapter still be inactive at rule enabling - "
        "error will occur for this endpoint.";
    EndpointDlg dialog(environment, nullptr, true, false);
    script.Drive("Tunnel input endpoint setup", [&](wxDialog& shown) {
        EndpointChannel read(shown, true);
        Choose(read.Adapter(), "192.168.2.24: eth0");
        EXPECT_TRUE(Warnings().empty());
        Choose(read.Adapter(), "wlan0");
        EXPECT_EQ(Warnings(), std::vector<std::string>{inactive});
        EXPECT_EQ(read.Adapter()->GetToolTipText(), "wlan0") << "the entry's text right after the change";
        // The router entry brings a warning of its own when no router is found, so the test counts
        // this one text instead of comparing the whole list.
        Choose(read.Adapter(), "UPnP Router Port Mapping");
        const std::vector<std::string> warnings = Warnings();
        EXPECT_EQ(std::count(warnings.begin(), warnings.end(), inactive), 1) << "the router entry is no adapter";
        ClickButton(shown, wxID_CANCEL);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);

    // In an FTP dialog the last entry is the last adapter, not the router mapping.
    EndpointDlg ftp(environment, nullptr, true, true);
    script.Drive("Tunnel input endpoint setup", [&](wxDialog& shown) {
        // The router mapping is not offered for FTP, so the last position belongs to wlan0. Code
        // that took the last index for the router would miss the warning here.
        wxChoice* adapter = EndpointChannel(shown, true).Adapter();
        EXPECT_EQ(adapter->GetString(adapter->GetCount() - 1), "wlan0");
        Choose(adapter, adapter->GetCount() - 1);
        ClickButton(shown, wxID_CANCEL);
    });
    ftp.ShowModal();
    EXPECT_EQ(Warnings().back(), inactive);

    // Cancel and the close box check the endpoint as it stands.
    for (const bool closeBox : {false, true}) {
        // Earlier dialogs have already left warnings, so only the increase counts: one for the
        // dialog's whole life, even though nothing was chosen in it.
        const std::size_t before = Warnings().size();
        EndpointDlg existing(environment, nullptr, Combined(L"tcp://*:8080?adapter=wlan0", true), true, false);
        script.Drive("Tunnel input endpoint setup", [&](wxDialog& shown) {
            EXPECT_EQ(EndpointChannel(shown, true).Adapter()->GetToolTipText(), "wlan0");
            if (closeBox)
                shown.Close();
            else
                ClickButton(shown, wxID_CANCEL);
        });
        EXPECT_EQ(existing.ShowModal(), wxID_CANCEL);
        ASSERT_EQ(Warnings().size(), before + 1) << closeBox;
        EXPECT_EQ(Warnings().back(), inactive);
    }
}

// wxID_OK means that the caller has something new to store, not that the OK button was pressed: a
// stored endpoint confirmed without a change returns wxID_CANCEL.
TEST_F(EndpointDlgTest, ReturnCodes)
{
    // A new endpoint confirmed unchanged is still a new endpoint.
    EndpointDlg created(environment, nullptr, true, false);
    script.Drive("Tunnel input endpoint setup", [&](wxDialog& shown) {
        EndpointChannel(shown, true).Port()->ChangeValue("2525");
        ClickButton(shown, wxID_OK);
    });
    EXPECT_EQ(created.ShowModal(), wxID_OK);
    EXPECT_EQ(CombinedIdentifier(created), L"tcp://*:2525?adapter=all");
    EXPECT_TRUE(created.GetEndpoint().IsCombinedAcceptor());
    EXPECT_EQ(environment.settings.texts["/Rule/Template/Endpoint/Type/Input"], L"TCP");

    // A listener on the loopback address as stored comes back as it was.
    environment.settings.written.clear();
    // The record of writes was emptied above because the new endpoint saved a template. The stored
    // identifier names the loopback address as its host, without an adapter parameter; it selects
    // the Loopback entry, and confirming must not rewrite it in the adapter form.
    EndpointDlg unchanged(environment, nullptr, Combined(L"tcp://127.0.0.1:2525", true), true, false);
    script.Drive("Tunnel input endpoint setup", [&](wxDialog& shown) {
        EXPECT_EQ(EndpointChannel(shown, true).Adapter()->GetStringSelection(), "127.0.0.1: Loopback");
        ClickButton(shown, wxID_OK);
    });
    EXPECT_EQ(unchanged.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(CombinedIdentifier(unchanged), L"tcp://127.0.0.1:2525");
    EXPECT_TRUE(environment.settings.written.empty()) << "no template";

    // Only the data log: a change, with the folder from "Browse...".
    EndpointDlg logged(environment, nullptr, Combined(L"tcp://127.0.0.1:2525", true), true, false);
    std::vector<std::string> starts;
    // Stands in for the folder dialog: it receives the folder to start from, hands back the picked
    // one through chosen, and returns true for a choice made.
    logged.SetFolderChooser([&](wxWindow*, const wxString& start, wxString& chosen) {
        starts.push_back(start.utf8_string());
        chosen = "/var/tmp/traffic";
        return true;
    });
    script.Drive("Tunnel input endpoint setup", [&](wxDialog& shown) {
        wxWindow* folder = shown.FindWindow(EndpointDlg::ID_LOG_FOLDER);
        EXPECT_FALSE(folder->IsEnabled());
        EXPECT_FALSE(shown.FindWindow(EndpointDlg::ID_LOG_BROWSE)->IsEnabled());
        Tick(dynamic_cast<wxCheckBox*>(shown.FindWindow(EndpointDlg::ID_LOG)), true);
        EXPECT_TRUE(folder->IsEnabled());
        EXPECT_TRUE(shown.FindWindow(EndpointDlg::ID_LOG_FOLDER_LABEL)->IsEnabled());
        ClickButton(shown, EndpointDlg::ID_LOG_BROWSE);
        EXPECT_EQ(dynamic_cast<wxTextCtrl*>(folder)->GetValue(), "/var/tmp/traffic");
        ClickButton(shown, wxID_OK);
    });
    EXPECT_EQ(logged.ShowModal(), wxID_OK);
    EXPECT_EQ(starts, std::vector<std::string>{""});
    // The identifier is the same as before; the added listener alone makes this a change. Its
    // param carries the folder, and the ASSERT on the size keeps the index below from running past
    // the end.
    EXPECT_EQ(CombinedIdentifier(logged), L"tcp://127.0.0.1:2525");
    ASSERT_EQ(logged.GetEndpoint().GetPreListeners().GetSize(), 1u);
    EXPECT_STREQ(logged.GetEndpoint().GetPreListeners()[0].param.GetCStr(), L"/var/tmp/traffic");
}

// What the builders write but a module refuses keeps the dialog open with the module's reason.
TEST_F(EndpointDlgTest, AnIdentifierTheModuleRefusesKeepsTheDialogOpen)
{
    EndpointDlg dialog(environment, nullptr, true, false);
    script.Drive("Tunnel input endpoint setup", [&](wxDialog& shown) {
        EndpointChannel read(shown, true);
        Choose(read.Adapter(), "UPnP Router Port Mapping");
        read.Port()->ChangeValue("0");
        ClickButton(shown, wxID_OK);
        EXPECT_TRUE(shown.IsModal()) << "still open";
        // The same check is asked for its reason, so the test needs no copy of the module's text.
        // The last warning is compared, since choosing the router entry may have added one before
        // it.
        const std::optional<std::wstring> reason = Editors::CheckIdentifier(L"upnp_tcp://*:0");
        ASSERT_TRUE(reason.has_value());
        ASSERT_FALSE(Warnings().empty());
        EXPECT_EQ(Warnings().back(), wxString(*reason).utf8_string());
        read.Port()->ChangeValue("8080");
        ClickButton(shown, wxID_OK);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(CombinedIdentifier(dialog), L"upnp_tcp://*:8080");
}

TEST_F(EndpointDlgTest, TheRouterIsAskedOncePerDialog)
{
    EndpointDlg dialog(environment, nullptr, true, false);
    script.Drive("Tunnel input endpoint setup", [&](wxDialog& shown) {
        EndpointChannel read(shown, true);
        EndpointChannel write(shown, false);
        EXPECT_EQ(environment.service.upnpRequests, 0);
        Choose(read.Adapter(), "UPnP Router Port Mapping");
        EXPECT_EQ(environment.service.upnpRequests, 1);
        // A failed search counts as an answer as well. It is shown as unknown and used again for
        // the other protocol, for a second visit to the entry and for the writing channel, so
        // neither a request nor a warning is added.
        EXPECT_EQ(read.ExternalIp()->GetValue(), "unknown");
        EXPECT_FALSE(read.ExternalIp()->IsEnabled());
        EXPECT_EQ(Warnings(),
                  std::vector<std::string>{"Could not find router with the UPnP support in the local network."});
        Choose(read.Protocol(), "UDP");
        Choose(read.Adapter(), "192.168.2.24: eth0");
        Choose(read.Adapter(), "UPnP Router Port Mapping");
        // The writing channel on the router too, now that an answer is kept.
        Choose(dynamic_cast<wxChoice*>(shown.FindWindow(EndpointDlg::ID_SEPARATION)), "I/O channels separation");
        Choose(write.TcpAction(), "wait and accept connections");
        Choose(write.Adapter(), "UPnP Router Port Mapping");
        EXPECT_EQ(write.ExternalIp()->GetValue(), "unknown");
        ClickButton(shown, wxID_CANCEL);
    });
    dialog.ShowModal();
    EXPECT_EQ(environment.service.upnpRequests, 1);
    EXPECT_EQ(Warnings().size(), 1u);
}

TEST_F(EndpointDlgTest, LinksOpenTheSitesPagesInTheProgramsBrowser)
{
    // Set before the dialog is built; the expected pages begin with this value, which shows that
    // the links follow the setting.
    environment.settings.texts["/Web/Site"] = L"http://127.0.0.1:9";
    EndpointDlg dialog(environment, nullptr, false, false);
    script.Drive("Tunnel output new endpoint setup", [&](wxDialog& shown) {
        for (wxHyperlinkCtrl* link : DescendantsOfType<wxHyperlinkCtrl>(shown)) {
            // The click is imitated by an event carrying the link's own address, so no mouse is
            // needed; the page it leads to is recorded by the environment.
            wxHyperlinkEvent event(link, link->GetId(), link->GetURL());
            link->GetEventHandler()->ProcessEvent(event);
        }
        ClickButton(shown, wxID_CANCEL);
    });
    dialog.ShowModal();
    EXPECT_EQ(environment.pages, (std::vector<std::string>{"http://127.0.0.1:9/product/http-tunneling?about",
                                                           "http://127.0.0.1:9/product/routeseek?about",
                                                           "http://127.0.0.1:9/product/http-tunneling?about",
                                                           "http://127.0.0.1:9/product/routeseek?about"}));
}

// A listener on a host no adapter entry stands for keeps that host; one that no module reads stays as
// it was while its channel is untouched.
TEST_F(EndpointDlgTest, WhatTheEntriesCannotShowIsKeptUntilChanged)
{
    EndpointDlg stored(environment, nullptr, Combined(L"tcp://127.0.0.2:80", true), true, false);
    script.Drive("Tunnel input endpoint setup", [&](wxDialog& shown) {
        wxChoice* adapter = EndpointChannel(shown, true).Adapter();
        EXPECT_EQ(adapter->GetStringSelection(), "127.0.0.2 (as stored)");
        EXPECT_EQ(adapter->GetString(adapter->GetCount() - 1), "UPnP Router Port Mapping");
        ClickButton(shown, wxID_OK);
    });
    EXPECT_EQ(stored.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(CombinedIdentifier(stored), L"tcp://127.0.0.2:80");

    EndpointDlg widened(environment, nullptr, Combined(L"tcp://127.0.0.2:80", true), true, false);
    script.Drive("Tunnel input endpoint setup", [&](wxDialog& shown) {
        wxChoice* adapter = EndpointChannel(shown, true).Adapter();
        // The added entry stays in the list after another one is chosen. Going back to it restores
        // the stored identifier, so the result is judged by its content and not by the fact that
        // something was clicked.
        Choose(adapter, "All network adapters");
        Choose(adapter, "127.0.0.2 (as stored)");
        ClickButton(shown, wxID_OK);
    });
    EXPECT_EQ(widened.ShowModal(), wxID_CANCEL) << "back on the stored entry is no change";

    // Untouched, the defaults an unreadable identifier shows (no host) are not checked.
    EndpointDlg unreadable(environment, nullptr, Combined(L"gopher://somewhere:70", false), false, false);
    EXPECT_EQ(Errors().size(), 1u) << "the core's text";
    // An empty host is refused once the channel has been changed, as the last part of this test
    // shows, but here OK closes the dialog because nothing was touched. The return code is
    // wxID_CANCEL and the identifier stays as it was.
    script.Drive("Tunnel output new endpoint setup", [&](wxDialog& shown) {
        EXPECT_EQ(EndpointChannel(shown, true).Host()->GetValue(), "");
        ClickButton(shown, wxID_OK);
    });
    EXPECT_EQ(unreadable.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(CombinedIdentifier(unreadable), L"gopher://somewhere:70");

    // Touched, they are: the empty host keeps the dialog open.
    EndpointDlg touched(environment, nullptr, Combined(L"gopher://somewhere:70", false), false, false);
    script.Drive("Tunnel output new endpoint setup", [&](wxDialog& shown) {
        EndpointChannel read(shown, true);
        read.Port()->ChangeValue("70");
        ClickButton(shown, wxID_OK);
        EXPECT_TRUE(shown.IsModal());
        EXPECT_EQ(Warnings().size(), 1u);
        read.Host()->ChangeValue("127.0.0.1");
        ClickButton(shown, wxID_OK);
    });
    EXPECT_EQ(touched.ShowModal(), wxID_OK);
    EXPECT_EQ(CombinedIdentifier(touched), L"tcp://127.0.0.1:70");
}

TEST_F(EndpointDlgTest, SerialAndPipeFieldsBuildTheirModulesIdentifiers)
{
    EndpointDlg serial(environment, nullptr, false, false);
    script.Drive("Tunnel output new endpoint setup", [&](wxDialog& shown) {
        EndpointChannel read(shown, true);
        Choose(read.Type(), "serial");
        read.SerialLine()->ChangeValue("/dev/pts/7");
        read.BaudRate()->ChangeValue("115200");
        Choose(read.Parity(), "even");
        Choose(read.FlowControl(), "RTS/CTS");
        ClickButton(shown, wxID_OK);
    });
    EXPECT_EQ(serial.ShowModal(), wxID_OK);
    // Data bits and stop bits were not touched and give 8 and 1. Slashes in values are
    // percent-encoded, so /dev/pts/7 becomes %2Fdev%2Fpts%2F7 and RTS/CTS becomes rts%2Fcts.
    EXPECT_EQ(CombinedIdentifier(serial),
              L"serial://%2Fdev%2Fpts%2F7?baudrate=115200&databits=8&stopbits=1&parity=even&flowcontrol=rts%2Fcts");
    EXPECT_FALSE(serial.GetEndpoint().IsCombinedAcceptor()) << "a destination accepts nothing";
    // The template is kept by role: a confirmed destination must not influence the next input.
    EXPECT_EQ(environment.settings.texts["/Rule/Template/Endpoint/Type/Destination"], L"serial");
    EXPECT_EQ(environment.settings.texts.count("/Rule/Template/Endpoint/Type/Input"), 0u);

    // The next new destination starts from that template; a split one keeps both channels' identifiers.
    EndpointDlg split(environment, nullptr, false, false);
    script.Drive("Tunnel output new endpoint setup", [&](wxDialog& shown) {
        EndpointChannel read(shown, true);
        EndpointChannel write(shown, false);
        EXPECT_EQ(read.Type()->GetStringSelection(), "serial");
        Choose(read.Type(), "named pipe");
        read.PipeName()->ChangeValue("a/b/c");
        // This first switch copies named pipe to the writing channel, so its type is set
        // afterwards; set before, it would be overwritten.
        Choose(dynamic_cast<wxChoice*>(shown.FindWindow(EndpointDlg::ID_SEPARATION)), "I/O channels separation");
        Choose(write.Type(), "network connection");
        Choose(write.Protocol(), "UDP");
        write.Host()->ChangeValue("127.0.0.1");
        write.Port()->ChangeValue("5353");
        ClickButton(shown, wxID_OK);
    });
    EXPECT_EQ(split.ShowModal(), wxID_OK);
    EXPECT_FALSE(split.GetEndpoint().IsCombined());
    EXPECT_STREQ(split.GetEndpoint().GetReadResourceIdentifier().GetCStr(), L"pipe://a/b/c");
    EXPECT_STREQ(split.GetEndpoint().GetWriteResourceIdentifier().GetCStr(), L"udp://127.0.0.1:5353");
    EXPECT_EQ(split.GetEndpoint().GetReadWriteAcceptor(), Korvane::Endpoint::ACCEPTOR_NONE);
    // Serial is left over from the first dialog; the split endpoint, with a pipe and a network
    // channel, must not replace it.
    EXPECT_EQ(environment.settings.texts["/Rule/Template/Endpoint/Type/Destination"], L"serial")
        << "two types: no template";
}
