#include "EndpointDlg.h"

#include "EditorDialogTest.h"
#include "EndpointDlgTesting.h"
#include "GuiTesting.h"

#include <Korvane/Mods/Inet/TcpEndpointAddress.h>

#include <wx/button.h>
#include <wx/hyperlink.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

using namespace KorvaneTest;

namespace {

Korvane::RuleEndpoint Combined(const wchar_t* identifier, bool accepting)
{
    return Korvane::RuleEndpoint(Korvane::BasicString<wchar_t>(identifier), accepting);
}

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
        environment.service.adapters = TypicalAdapters();
    }
};

TEST_F(EndpointDlgTest, TitlesHelpTopicsAndTheFtpVariants)
{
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

        const int heightAccepting = shown.GetClientSize().GetHeight();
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

        Choose(dynamic_cast<wxChoice*>(shown.FindWindow(EndpointDlg::ID_SEPARATION)), "I/O channels separation");
        EXPECT_TRUE(IsVisible(write.Type()));
        EXPECT_TRUE(IsVisible(write.Host())) << "the writing channel connects";
        EXPECT_TRUE(IsVisible(write.TcpAction()));
        EXPECT_NE(FindLabelled(shown, "Endpoint: reading"), nullptr);
        EXPECT_NE(FindLabelled(shown, "Endpoint: writing"), nullptr);
        ClickButton(shown, wxID_CANCEL);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);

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
        ASSERT_TRUE(PumpUntil([&] { return shown.IsShownOnScreen(); }));
        port->SetFocus();
        ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == port; }));
        wxUIActionSimulator keys;
        keys.Text("80a");
        PumpUntil([&] { return false; }, 0.3);
        EXPECT_EQ(port->GetValue(), "80");
        EXPECT_EQ(port->GetInsertionPoint(), 2) << "one place before the letter's";
        ClickButton(shown, wxID_CANCEL);
    });
    dialog.ShowModal();
}

TEST_F(EndpointDlgTest, SslOnSetsTheAnonymousCertificateAndOffClearsIt)
{
    EndpointDlg dialog(environment, nullptr, false, false);
    script.Drive("Tunnel output new endpoint setup", [&](wxDialog& shown) {
        EndpointChannel read(shown, true);
        EXPECT_FALSE(read.SslSettings()->IsEnabled());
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
              TcpEndpointAddress::CreateResourceIdentifier(L"127.0.0.1", 443,
                                                           TcpEndpointAddress::GetAnonymousSslCertificateMagicName(), {})
                  .GetCStr());
}
