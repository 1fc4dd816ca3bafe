/*
 * Opens the endpoint dialog in six typical states and saves a screenshot of each one. A test
 * prepares the environment or a stored endpoint, constructs the dialog and passes it to Picture,
 * which queues a scripted step under the expected title and then enters the modal loop, where that
 * step runs. The step may fill or check fields, takes the picture and cancels. The checks made in
 * the steps confirm that the dialog is in the intended state when it is pictured.
 */
#include "EndpointDlg.h"

#include "EditorDialogTest.h"
#include "EndpointDlgTesting.h"

#include <Korvane/Mods/Inet/TcpEndpointAddress.h>

using namespace KorvaneTest;

namespace {

Korvane::RuleEndpoint Combined(const wchar_t* identifier, bool accepting)
{
    return Korvane::RuleEndpoint(Korvane::BasicString<wchar_t>(identifier), accepting);
}

} // namespace

// Pictures of the dialog's main forms, for people to look at.
class EndpointDlgScreensTest : public EditorDialogTest
{
protected:
    void SetUp() override
    {
        EditorDialogTest::SetUp();
        environment.service.adapters = TypicalAdapters();
    }

    // The step must be queued before ShowModal, which blocks until the step clicks Cancel; that is
    // also why the lambda can hold name and prepare by reference. prepare runs before the
    // screenshot, so what it types is in the picture.
    void Picture(EndpointDlg& dialog, const char* title, const std::string& name,
                 const std::function<void(wxDialog&)>& prepare = nullptr)
    {
        script.Drive(title, [&](wxDialog& shown) {
            if (prepare)
                prepare(shown);
            SaveDialogScreenshot(shown, name);
            ClickButton(shown, wxID_CANCEL);
        });
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL) << name;
    }
};

TEST_F(EndpointDlgScreensTest, NewTcpInput)
{
    EndpointDlg dialog(environment, nullptr, true, false);
    Picture(dialog, "Tunnel input endpoint setup", "EndpointDlg-new-tcp-input",
            [](wxDialog& shown) { EndpointChannel(shown, true).Port()->ChangeValue("8080"); });
}

TEST_F(EndpointDlgScreensTest, TcpDestinationWithProxyAndSsl)
{
    using Korvane::Mods::Inet::TcpEndpointAddress;
    Korvane::Mods::Inet::Proxy proxy;
    proxy.host = L"192.0.2.1";
    proxy.port = 3128;
    // Built by the address class rather than spelled out, so the test does not depend on how the
    // certificate name and the proxy are written into the identifier.
    const Korvane::BasicString<wchar_t> identifier = TcpEndpointAddress::CreateResourceIdentifier(
        L"203.0.113.5", 443, TcpEndpointAddress::GetAnonymousSslCertificateMagicName(), {}, {proxy});
    EndpointDlg dialog(environment, nullptr, Combined(identifier.GetCStr(), false), false, false);
    Picture(dialog, "Tunnel output new endpoint setup", "EndpointDlg-tcp-destination-proxy-ssl", [](wxDialog& shown) {
        EndpointChannel read(shown, true);
        EXPECT_TRUE(read.Ssl()->GetValue());
        EXPECT_TRUE(read.Proxy()->GetValue());
    });
}

TEST_F(EndpointDlgScreensTest, SplitPipeEndpoint)
{
    // Two identifiers, one per direction; the reading side is the one that accepts.
    Korvane::RuleEndpoint endpoint(Korvane::BasicString<wchar_t>(L"pipe://reader/in"),
                                   Korvane::BasicString<wchar_t>(L"pipe://writer/out"),
                                   Korvane::Endpoint::ACCEPTOR_READER);
    EndpointDlg dialog(environment, nullptr, endpoint, true, false);
    Picture(dialog, "Tunnel input endpoint setup", "EndpointDlg-split-pipe", [](wxDialog& shown) {
        EXPECT_EQ(EndpointChannel(shown, true).PipeName()->GetValue(), "reader/in");
        EXPECT_EQ(EndpointChannel(shown, false).PipeName()->GetValue(), "writer/out");
    });
}

TEST_F(EndpointDlgScreensTest, SerialDestination)
{
    // Slashes inside a value are percent-encoded: %2Fdev%2FttyUSB0 must show as /dev/ttyUSB0, and
    // xon%2Fxoff selects the XON/XOFF entry.
    EndpointDlg dialog(environment, nullptr,
                       Combined(L"serial://%2Fdev%2FttyUSB0?baudrate=115200&databits=7&stopbits=2&parity=space&"
                                L"flowcontrol=xon%2Fxoff",
                                false),
                       false, false);
    Picture(dialog, "Tunnel output new endpoint setup", "EndpointDlg-serial-destination", [](wxDialog& shown) {
        EndpointChannel read(shown, true);
        EXPECT_EQ(read.SerialLine()->GetValue(), "/dev/ttyUSB0");
        EXPECT_EQ(read.Parity()->GetStringSelection(), "space");
        EXPECT_EQ(read.FlowControl()->GetStringSelection(), "XON/XOFF");
    });
}

TEST_F(EndpointDlgScreensTest, FtpServerSetup)
{
    EndpointDlg dialog(environment, nullptr, Combined(L"tcp://192.0.2.21:21", false), false, true);
    Picture(dialog, "FTP server setup", "EndpointDlg-ftp-server-setup");
}

TEST_F(EndpointDlgScreensTest, AcceptingInputOnTheRouterMapping)
{
    // The router's answer has to be in place before the dialog exists, so that it is there
    // whenever the dialog asks.
    environment.service.routerFound = true;
    environment.service.externalAddress = L"203.0.113.7";
    EndpointDlg dialog(environment, nullptr, Combined(L"upnp_tcp://*:8080", true), true, false);
    Picture(dialog, "Tunnel input endpoint setup", "EndpointDlg-upnp-input",
            [](wxDialog& shown) { EXPECT_EQ(EndpointChannel(shown, true).ExternalIp()->GetValue(), "203.0.113.7"); });
}
