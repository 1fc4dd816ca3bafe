// The service window's advanced and FTP rule commands and the editing of a rule the wizard cannot show,
// against a real korvane-service: rules made in the tunnel rule and endpoint dialogs carry traffic
// between loopback peers, a pipe and a pseudo-terminal, and what the dialogs leave unchanged stays so.

#include "ServiceWindowRig.h"

#include "DialogControls.h"
#include "GuiTesting.h"
#include "LoopbackFtpServer.h"
#include "LoopbackServers.h"
#include "PseudoTerminal.h"
#include "ServiceProcess.h"
#include "TimedRead.h"

#include "ServiceWindow.h"

#include <Korvane/Rules.h>

#include <wx/listbox.h>
#include <wx/textctrl.h>

#include <unistd.h>

#include <fstream>

using namespace KorvaneTest;

namespace {

// Dialogs are matched by title and buttons by tip, so these strings have to equal the dialogs'
// texts exactly, spelling included.
const wxString kInputTitle = "Tunnel input endpoint setup";
const wxString kDestinationTitle = "Tunnel output new endpoint setup";
const wxString kFtpServerTitle = "FTP server setup";
const wxString kAddInput = "Add new enpoint into the input list.";
const wxString kAddDestination = "Add new enpoint into the destination list.";
const wxString kAddFtpServer = "Add new FTP server into the list.";

// The endpoint dialog's network fields: an accepting input on the adapter entry, or a destination host.
void NetworkInput(wxDialog& dialog, const wxString& protocol, int adapterEntry, uint16_t port)
{
    SelectAfter(dialog, "Type:", "network connection");
    SelectAfter(dialog, "Protocol:", protocol);
    // The adapter is given as its position in the choice, not as an id. The tests pass the
    // position that SetUp looked up.
    SelectIndexAfter(dialog, "Adapter:", adapterEntry);
    EnterAfter(dialog, "Port:", std::to_string(port));
    ClickButton(dialog, wxID_OK);
}

// The host is fixed, so the port alone tells one peer from another.
void NetworkDestination(wxDialog& dialog, const wxString& protocol, uint16_t port)
{
    SelectAfter(dialog, "Type:", "network connection");
    SelectAfter(dialog, "Protocol:", protocol);
    EnterAfter(dialog, "Host:", "127.0.0.1");
    EnterAfter(dialog, "Port:", std::to_string(port));
    ClickButton(dialog, wxID_OK);
}

// Every byte passes a serial line without flow control; the rest are the defaults.
void SerialDestination(wxDialog& dialog, const std::string& line)
{
    SelectAfter(dialog, "Type:", "serial");
    EnterAfter(dialog, "Serial line:", line);
    SelectAfter(dialog, "Flow control:", "none");
    ClickButton(dialog, wxID_OK);
}

void PipeInput(wxDialog& dialog, const wxString& name)
{
    SelectAfter(dialog, "Type:", "named pipe");
    EnterAfter(dialog, "Pipe name:", name);
    ClickButton(dialog, wxID_OK);
}

// Looks for an exact name among the endpoint's listeners, wherever it stands in the list. An
// endpoint without listeners gives false.
bool HasListener(const Korvane::RuleEndpoint& endpoint, const std::wstring& name)
{
    const auto& listeners = endpoint.GetPreListeners();
    for (uint32_t i = 0; i < listeners.GetSize(); ++i) {
        if (listeners[i].name.GetCStr() == name)
            return true;
    }
    return false;
}

} // namespace

// Gives each test an open service window and a way to create a rule by going through the dialogs,
// so that the tests themselves can deal with traffic and the stored result.
class TunnelRuleEndToEndTest : public ServiceWindowRig
{
protected:
    void SetUp() override
    {
        ServiceWindowRig::SetUp();
        // A fatal failure inside Open would leave only Open itself. The macro turns it into an
        // early return here, and googletest then skips the test body.
        ASSERT_NO_FATAL_FAILURE(Open());
        // A negative result means that the window offers no such adapter. Stopping here spares the
        // tests from selecting entry -1.
        loopback = AdapterEntry(L"loopback");
        ASSERT_GE(loopback, 0);
    }

    // A new advanced rule of that name with one input and one destination, each made by its step.
    void NewAdvancedRule(const wxString& name, DialogScript::Action input, DialogScript::Action destination)
    {
        // The steps are queued in the order in which the dialogs come up: the rule dialog, then
        // the input and destination dialogs that its two add buttons open. None of them runs until
        // NewAdvancedRule shows the first dialog.
        Drive("New tunnel rule", [&](wxDialog& shown) {
            NameRule(shown, name);
            ClickButtonWithTip(shown, kAddInput);
            ClickButtonWithTip(shown, kAddDestination);
            ClickButton(shown, wxID_OK);
        });
        Drive(kInputTitle, input);
        Drive(kDestinationTitle, destination);
        // All the queued steps run inside this call, which is why IsDone can be checked right
        // after it.
        window->NewAdvancedRule();
        EXPECT_TRUE(script.IsDone());
        EXPECT_TRUE(window->GetChangeMarks().empty()) << "the service took the rule\n" << service->Output();
    }

    // A position in the adapter choice; -1 until SetUp has found it.
    int loopback = -1;
};

TEST_F(TunnelRuleEndToEndTest, TcpAndUdpRulesOnTheLoopbackAdapterEchoThroughTheService)
{
    // Both echo servers exist before the rules are made, because the destination dialogs need
    // their ports.
    EchoServer tcpEcho;
    UdpEchoServer udpEcho;
    const uint16_t tcpInput = static_cast<uint16_t>(FreePort());
    NewAdvancedRule(
        "tcp echo", [&](wxDialog& shown) { NetworkInput(shown, "TCP", loopback, tcpInput); },
        [&](wxDialog& shown) { NetworkDestination(shown, "TCP", static_cast<uint16_t>(tcpEcho.Port())); });
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing the whole byte sequence; the
    // service's output is shown instead.
    EXPECT_TRUE(TcpRoundTrip(tcpInput) == EveryByte()) << service->Output();

    const uint16_t udpInput = static_cast<uint16_t>(FreePort());
    NewAdvancedRule(
        "udp echo", [&](wxDialog& shown) { NetworkInput(shown, "UDP", loopback, udpInput); },
        [&](wxDialog& shown) { NetworkDestination(shown, "UDP", udpEcho.Port()); });
    EXPECT_TRUE(UdpRoundTrip(udpInput) == EveryByte()) << service->Output();

    const Korvane::RuleSet rules = FetchRules();
    // The pointer is null when no rule has that name, and it is used only while the rule set it
    // was looked up in is still alive.
    const Korvane::TunnelRule* tcp = FindRule(rules, L"tcp echo");
    ASSERT_NE(tcp, nullptr);
    EXPECT_STREQ(tcp->GetInputs()[0].GetCombinedResourceIdentifier().GetCStr(),
                 (L"tcp://*:" + std::to_wstring(tcpInput) + L"?adapter=loopback").c_str());
}

TEST_F(TunnelRuleEndToEndTest, APipeInputReachesTcpAndTcpReachesASerialLine)
{
    EchoServer tcpEcho;
    NewAdvancedRule(
        "pipe to tcp", [&](wxDialog& shown) { PipeInput(shown, "EditorsEndToEnd"); },
        [&](wxDialog& shown) { NetworkDestination(shown, "TCP", static_cast<uint16_t>(tcpEcho.Port())); });
    // A negative descriptor means that the connection failed, so the test stops before it writes
    // to it.
    const int pipeClient = ConnectPipe("EditorsEndToEnd");
    ASSERT_GE(pipeClient, 0) << service->Output();
    ASSERT_TRUE(WriteAll(pipeClient, EveryByte()));
    // The read is given the full length to wait for, so an echo that arrives in pieces still
    // counts, while a short one compares as unequal.
    EXPECT_TRUE(ReadWithin(pipeClient, EveryByte().size()) == EveryByte()) << service->Output();
    close(pipeClient);

    // Created before the rule, because the serial dialog needs the name of the line. The test
    // keeps the controller side and plays the device on it.
    PseudoTerminal terminal;
    const uint16_t input = static_cast<uint16_t>(FreePort());
    NewAdvancedRule(
        "tcp to serial", [&](wxDialog& shown) { NetworkInput(shown, "TCP", loopback, input); },
        [&](wxDialog& shown) { SerialDestination(shown, terminal.LineName()); });
    const int client = ConnectWhenOpen(input);
    ASSERT_GE(client, 0) << service->Output();
    ASSERT_TRUE(WriteAll(client, EveryByte()));
    EXPECT_TRUE(ReadWithin(terminal.Controller(), EveryByte().size()) == EveryByte()) << service->Output();
    // The second half checks the way back, from the line to the TCP client. The text is 13 bytes
    // long, which is the count read below.
    ASSERT_TRUE(WriteAll(terminal.Controller(), "from the line"));
    EXPECT_EQ(ReadWithin(client, 13), "from the line");
    close(client);
}

TEST_F(TunnelRuleEndToEndTest, AnFtpRuleListsPassivelyAndAnAddedServerGetsTheFtpListener)
{
    // The server announces an address nobody listens on: only the rule's rewritten answer leads on.
    LoopbackFtpServer ftp("127.0.0.3");
    // A port of 0 means that the server did not come up.
    ASSERT_NE(ftp.Port(), 0) << ftp.Output();
    // The temporary stream closes at the end of this statement, so the file is complete before
    // anyone asks for a listing.
    std::ofstream(ftp.Folder() + "/listed.txt") << "listed";
    const uint16_t input = static_cast<uint16_t>(FreePort());
    // Returns a dialog step for the given port. The port is captured by value, because the step
    // runs after this call has returned.
    const auto server = [](uint16_t port) {
        return [port](wxDialog& shown) {
            EnterAfter(shown, "FTP server host:", "127.0.0.1");
            EnterAfter(shown, "Port:", std::to_string(port));
            ClickButton(shown, wxID_OK);
        };
    };
    Drive("New rule for FTP tunnel", [&](wxDialog& shown) {
        NameRule(shown, "ftp");
        ClickButtonWithTip(shown, kAddInput);
        ClickButtonWithTip(shown, kAddFtpServer);
        ClickButton(shown, wxID_OK);
    });
    // An FTP rule's input needs no type or protocol, so only the adapter and the port are filled
    // in and NetworkInput is not used.
    Drive(kInputTitle, [&](wxDialog& shown) {
        SelectIndexAfter(shown, "Adapter:", loopback);
        EnterAfter(shown, "Port:", std::to_string(input));
        ClickButton(shown, wxID_OK);
    });
    Drive(kFtpServerTitle, server(ftp.Port()));
    window->NewFtpRule();
    ASSERT_TRUE(script.IsDone());

    const std::string listing = temp.Child("listing.txt");
    // Without EPSV curl has to use PASV, whose answer carries an address, and the second FTP
    // option makes curl connect to that address instead of reusing the control connection's host.
    // Otherwise the listing could succeed without the rewritten answer. Curl's own limit of 60
    // seconds is lower than the 90 given to the wait.
    EXPECT_EQ(ServiceProcess("/usr/bin/curl",
                             {"-sS", "--max-time", "60", "--disable-epsv", "--no-ftp-skip-pasv-ip",
                              "ftp://127.0.0.1:" + std::to_string(input) + "/"},
                             listing)
                  .WaitForExit(90),
              0)
        << ReadIfPresent(listing) << service->Output() << ftp.Output();
    EXPECT_NE(ReadIfPresent(listing).find("listed.txt"), std::string::npos) << ReadIfPresent(listing);

    // The wizard shows the rule; its advanced mode (saving nothing) hands it to the tunnel rule dialog.
    ASSERT_NO_FATAL_FAILURE(SelectRule(L"ftp"));
    // The wizard and the tunnel rule dialog share this title, so only the order of the steps tells
    // them apart: the wizard first, then the question, then the tunnel rule dialog.
    Drive("Edit FTP tunnel rule", [](wxDialog& shown) { ClickButtonLabelled(shown, "Advanced mode..."); });
    script.Answer("Rule edit", wxID_YES);
    Drive("Edit FTP tunnel rule", [&](wxDialog& shown) {
        ClickButtonWithTip(shown, kAddFtpServer);
        ClickButton(shown, wxID_OK);
    });
    // This port only has to be valid. No traffic goes to the second server; the test looks at its
    // listener alone.
    Drive(kFtpServerTitle, server(static_cast<uint16_t>(FreePort())));
    window->EditRule();
    EXPECT_TRUE(script.IsDone());

    const Korvane::RuleSet rules = FetchRules();
    const Korvane::TunnelRule* rule = FindRule(rules, L"ftp");
    ASSERT_NE(rule, nullptr);
    // Stops the test before the loop reads a second destination that is not there.
    ASSERT_EQ(rule->GetDestinations().GetSize(), 2u);
    for (uint32_t i = 0; i < 2; ++i)
        EXPECT_TRUE(HasListener(rule->GetDestinations()[i], L"Tunnel/Ftp/Active")) << "destination " << i;
    EXPECT_TRUE(HasListener(rule->GetInputs()[0], L"Tunnel/Ftp/Passive"));
}

TEST_F(TunnelRuleEndToEndTest, EveryDialogConfirmedUnchangedKeepsAHostOnlyInput)
{
    // The example file is read as UTF-8 bytes and widened before it is parsed as a rule set.
    const std::string xml = ReadFile(KORVANE_SOURCE_DIR "/examples/DisabledRule.xml");
    ASSERT_NO_FATAL_FAILURE(Seed(Korvane::RuleSet(wxString::FromUTF8(xml).ToStdWstring().c_str())));
    ASSERT_NO_FATAL_FAILURE(SelectRule(L"Mail relay (off)"));
    Drive("Edit tunnel rule", [](wxDialog& shown) {
        const std::vector<wxListBox*> lists = DescendantsOfType<wxListBox>(shown);
        ASSERT_EQ(lists.size(), 2u);
        // An edit button needs exactly one selected entry, so each selection comes before its
        // click. The first list holds the inputs and the second the destinations.
        Select(*lists[0], 0);
        ClickButtonWithTip(shown, "Edit selected input endpoint.");
        Select(*lists[1], 0);
        ClickButtonWithTip(shown, "Edit selected destintation endpoint.");
        ClickButton(shown, wxID_OK);
    });
    // Both endpoint dialogs are confirmed without touching a field, in the order of the two clicks
    // above.
    Drive(kInputTitle, [](wxDialog& shown) { ClickButton(shown, wxID_OK); });
    Drive(kDestinationTitle, [](wxDialog& shown) { ClickButton(shown, wxID_OK); });
    window->EditRule();
    EXPECT_TRUE(script.IsDone());

    const Korvane::RuleSet rules = FetchRules();
    const Korvane::TunnelRule* rule = FindRule(rules, L"Mail relay (off)");
    ASSERT_NE(rule, nullptr);
    // This input names a host and no adapter. Reading it into the dialog and back must not turn it
    // into a star with an adapter id.
    EXPECT_STREQ(rule->GetInputs()[0].GetCombinedResourceIdentifier().GetCStr(), L"tcp://127.0.0.1:2525");
}
