// The service window's new-rule command and the editing of a rule the wizard shows, against a real
// korvane-service: rules made in the wizard carry traffic between loopback peers, pipes and two
// pseudo-terminals, a renamed rule keeps listening exactly where it did, and a serial rule stored
// accepting works once the wizard has saved it again.

#include "ServiceWindowRig.h"

#include "DialogControls.h"
#include "GuiTesting.h"
#include "LoopbackServers.h"
#include "PseudoTerminal.h"
#include "TimedRead.h"

#include "SerialIdentifier.h"
#include "ServiceWindow.h"
#include "TunnelRuleShortDlg.h"

#include <wx/choice.h>
#include <wx/textctrl.h>

#include <arpa/inet.h>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace KorvaneTest;

namespace {

const wxString kNewRule = "New tunnel rule";

// Step 1 of a new rule: its name and type, then on to step 2.
void FirstStep(wxDialog& wizard, const wxString& name, const wxString& type)
{
    NameRule(wizard, name);
    Choose(wizard, type);
    ClickButton(wizard, wxID_OK);
}

void NetworkStep(wxDialog& wizard, int adapterEntry, uint16_t input, uint16_t destination)
{
    SelectIndexAfter(wizard, "Adapter:", adapterEntry);
    EnterAfter(wizard, "Port:", std::to_string(input), 0);
    EnterAfter(wizard, "Host:", "127.0.0.1");
    EnterAfter(wizard, "Port:", std::to_string(destination), 1);
    ClickButton(wizard, wxID_OK);
}

// Whether a connection to host:port is refused (rather than accepted or left waiting).
bool Refused(const char* host, uint16_t port)
{
    const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, host, &address.sin_addr);
    const bool refused =
        connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 && errno == ECONNREFUSED;
    close(client);
    return refused;
}

// The next connection to the listener within ten seconds; -1 when none came.
int AcceptWithin(int listener)
{
    pollfd readable{listener, POLLIN, 0};
    return poll(&readable, 1, 10000) == 1 ? accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
}

} // namespace

class WizardEndToEndTest : public ServiceWindowRig
{
protected:
    void SetUp() override
    {
        ServiceWindowRig::SetUp();
        ASSERT_NO_FATAL_FAILURE(Open());
        loopback = AdapterEntry(L"loopback");
        ASSERT_GE(loopback, 0);
    }

    // A new rule through the wizard: the name and type on step 1, the fields on step 2.
    void NewRule(const wxString& name, const wxString& type, std::function<void(wxDialog&)> fields)
    {
        Drive(kNewRule, [&](wxDialog& shown) {
            FirstStep(shown, name, type);
            fields(shown);
        });
        window->NewRule();
        EXPECT_TRUE(script.IsDone());
        EXPECT_TRUE(window->GetChangeMarks().empty()) << "the service took the rule\n" << service->Output();
    }

    int loopback = -1;
};

TEST_F(WizardEndToEndTest, TcpAndUdpRulesOnTheLoopbackAdapterEchoThroughTheService)
{
    EchoServer tcpEcho;
    const uint16_t tcpInput = static_cast<uint16_t>(FreePort());
    NewRule("tcp echo", "TCP", [&](wxDialog& shown) {
        NetworkStep(shown, loopback, tcpInput, static_cast<uint16_t>(tcpEcho.Port()));
    });
    EXPECT_TRUE(TcpRoundTrip(tcpInput) == EveryByte()) << service->Output();

    UdpEchoServer udpEcho;
    const uint16_t udpInput = static_cast<uint16_t>(FreePort());
    NewRule("udp echo", "UDP", [&](wxDialog& shown) { NetworkStep(shown, loopback, udpInput, udpEcho.Port()); });
    EXPECT_TRUE(UdpRoundTrip(udpInput) == EveryByte()) << service->Output();
}

TEST_F(WizardEndToEndTest, APipeRuleCarriesEveryByteBothWays)
{
    const int pipeServer = ListenOnPipe("WizardOut");
    ASSERT_GE(pipeServer, 0);
    NewRule("pipes", "Named Pipe", [](wxDialog& shown) {
        EnterAfter(shown, "Pipe name:", "WizardIn", 0);
        EnterAfter(shown, "Pipe name:", "WizardOut", 1);
        ClickButton(shown, wxID_OK);
    });
    const int pipeClient = ConnectPipe("WizardIn");
    ASSERT_GE(pipeClient, 0) << service->Output();
    ASSERT_TRUE(WriteAll(pipeClient, EveryByte()));
    const int pipePeer = AcceptWithin(pipeServer);
    ASSERT_GE(pipePeer, 0) << service->Output();
    EXPECT_TRUE(ReadWithin(pipePeer, EveryByte().size()) == EveryByte());
    ASSERT_TRUE(WriteAll(pipePeer, "back through the pipe"));
    EXPECT_EQ(ReadWithin(pipeClient, 21), "back through the pipe");
    for (int handle : {pipeClient, pipePeer, pipeServer})
        close(handle);
}

// Without flow control every byte value passes.
TEST_F(WizardEndToEndTest, ASerialRuleCarriesEveryByteBothWays)
{
    PseudoTerminal input;
    PseudoTerminal destination;
    NewRule("serial", "Serial Line", [&](wxDialog& shown) {
        EnterAfter(shown, "Serial line:", input.LineName(), 0);
        EnterAfter(shown, "Serial line:", destination.LineName(), 1);
        SelectAfter(shown, "Flow control:", "none", 0);
        SelectAfter(shown, "Flow control:", "none", 1);
        ClickButton(shown, wxID_OK);
    });
    ASSERT_TRUE(WriteAll(input.Controller(), EveryByte()));
    EXPECT_TRUE(ReadWithin(destination.Controller(), EveryByte().size()) == EveryByte())
        << ReadIfPresent(service->LogFile()) << service->Output();
    ASSERT_TRUE(WriteAll(destination.Controller(), "back on the line"));
    EXPECT_EQ(ReadWithin(input.Controller(), 16), "back on the line") << service->Output();
}

// Older wizards stored a line's input accepting, which the service never opens: confirming the wizard
// unedited writes it back opened, and the rule carries bytes from then on.
TEST_F(WizardEndToEndTest, AnAcceptingSerialRuleConfirmedUneditedIsRepaired)
{
    PseudoTerminal input;
    PseudoTerminal destination;
    const auto line = [](const PseudoTerminal& terminal) {
        return wxString(CreateSerialResourceIdentifier(wxString(terminal.LineName()).ToStdWstring(), L"9600", L"8",
                                                       L"1", L"none", L"none"))
            .utf8_string();
    };
    const std::string xml = "<?xml version=\"1.0\"?><RuleSet Version=\"2.1\">" +
                            Rule("0003", true, line(input), {line(destination)}) + "</RuleSet>";
    ASSERT_NO_FATAL_FAILURE(Seed(Korvane::RuleSet(wxString::FromUTF8(xml).ToStdWstring().c_str())));
    ASSERT_TRUE(WaitForText(service->LogFile(), "could not be accessible")) << ReadIfPresent(service->LogFile());

    ASSERT_NO_FATAL_FAILURE(SelectRule(L"Forward 0003"));
    Drive("Edit tunnel rule", [](wxDialog& shown) {
        EXPECT_NE(dynamic_cast<TunnelRuleShortDlg*>(&shown), nullptr);
        ClickButton(shown, wxID_OK);
    });
    window->EditRule();
    EXPECT_TRUE(script.IsDone());
    const Korvane::RuleSet rules = FetchRules();
    const Korvane::TunnelRule* rule = FindRule(rules, L"Forward 0003");
    ASSERT_NE(rule, nullptr);
    EXPECT_FALSE(rule->GetInputs()[0].IsCombinedAcceptor()) << "the repaired rule reached the service";

    ASSERT_TRUE(WriteAll(input.Controller(), EveryByte()));
    EXPECT_TRUE(ReadWithin(destination.Controller(), EveryByte().size()) == EveryByte())
        << ReadIfPresent(service->LogFile()) << service->Output();
    ASSERT_TRUE(WriteAll(destination.Controller(), "back on the line"));
    EXPECT_EQ(ReadWithin(input.Controller(), 16), "back on the line") << service->Output();
}

// A listener on every address would answer both loopback addresses.
TEST_F(WizardEndToEndTest, ARenamedHostOnlyRuleStillListensOnItsHostAlone)
{
    EchoServer echo;
    const uint16_t input = static_cast<uint16_t>(FreePort());
    const std::string xml = "<?xml version=\"1.0\"?><RuleSet Version=\"2.1\">" +
                            Rule("0001", true, "tcp://127.0.0.1:" + std::to_string(input),
                                 {"tcp://127.0.0.1:" + std::to_string(echo.Port())}) +
                            "</RuleSet>";
    ASSERT_NO_FATAL_FAILURE(Seed(Korvane::RuleSet(wxString::FromUTF8(xml).ToStdWstring().c_str())));
    ASSERT_TRUE(TcpRoundTrip(input) == EveryByte()) << service->Output();
    ASSERT_TRUE(Refused("127.0.0.2", input));

    ASSERT_NO_FATAL_FAILURE(SelectRule(L"Forward 0001"));
    Drive("Edit tunnel rule", [](wxDialog& shown) {
        NameRule(shown, "renamed");
        ClickButton(shown, wxID_OK);
    });
    window->EditRule();
    EXPECT_TRUE(script.IsDone());

    const Korvane::RuleSet rules = FetchRules();
    const Korvane::TunnelRule* rule = FindRule(rules, L"renamed");
    ASSERT_NE(rule, nullptr) << "the rename reached the service";
    EXPECT_TRUE(TcpRoundTrip(input) == EveryByte()) << service->Output();
    EXPECT_TRUE(Refused("127.0.0.2", input));
}
