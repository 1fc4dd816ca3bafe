/*
 * Runs the service program against a fake router and checks which port mappings it adds, restores,
 * keeps and removes. A test writes a rules file, starts the service with Run(), waits for a text
 * in that run's output, and then compares the router's mapping list with the expected one. The
 * waiting matters, because the service works in a process of its own and the list says nothing
 * until the log shows how far it got. Likewise, removal at the end is checked only after SIGTERM
 * and a completed WaitForExit().
 */
#include "LoopbackServers.h"
#include "ServiceProcess.h"

#include "FakeIgd.h"
#include "OpenSslProcess.h"
#include "ScopedEnvironment.h"
#include "TempFolder.h"
#include "UdpTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace KorvaneTest;

namespace {

// Stands in the Service element of MappingRule(), and the tests expect it again in the mapping's
// description on the router and in the service's log.
const char kRecord[] = "5E6F7A8B-0000-4000-8000-00000000D001";

// The service program against a fake router: the shim (named by CTest) finds the fake, and the five-
// minute checks run a hundred times faster.
class ServiceWithRouter : public ::testing::Test
{
protected:

    // Replaces the whole file, so rules of an earlier call are gone. The temporary stream closes
    // at the end of the statement, which leaves the file complete before Run() hands it to a
    // process.
    void WriteRules(const std::string& rules)
    {
        std::ofstream(rulesFile) << "<?xml version=\"1.0\"?><RuleSet Version=\"2.1\">" << rules << "</RuleSet>";
    }

    // Each run writes a file of its own, so that a wait never finds the text of an earlier run.
    std::unique_ptr<ServiceProcess> Run()
    {
        // From here on "out" names the newest run's file, so read it only after Run(): the first
        // run writes out1.txt, the second out2.txt.
        out = temp.Child("out" + std::to_string(++m_runs) + ".txt");
        return std::unique_ptr<ServiceProcess>(new ServiceProcess(
            {"--data-dir", temp.GetPath(), "--rules", rulesFile, "--log-level", "debug"}, out));
    }

    // The engine does not start; the service logs why, keeps serving, and ends on SIGTERM.
    void ExpectStartFailure(const std::string& text)
    {
        // Taken before the process starts, so the limit below covers its start-up as well as the
        // failing router call.
        const auto start = std::chrono::steady_clock::now();
        const std::unique_ptr<ServiceProcess> service = Run();
        EXPECT_TRUE(WaitForText(out, "The engine did not start: " + text, 30)) << ReadFile(out);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        service->Signal(SIGTERM);
        EXPECT_EQ(0, service->WaitForExit(30.0)) << ReadFile(out);
    }

    // Gives each mapping as "9400/TCP", in the order the router lists them. Comparisons with the
    // result depend on that order.
    std::vector<std::string> Ports()
    {
        std::vector<std::string> ports;
        for (const FakeIgd::Mapping& mapping : igd.GetMappings())
            ports.push_back(mapping.externalPort + "/" + mapping.protocol);
        return ports;
    }

    // Needs the exact list, with no extra mapping. The deadline is looked at only after a failed
    // comparison, so the list is compared at least once.
    bool WaitForPorts(const std::vector<std::string>& ports)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Ports() != ports) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // Members are built in this order: the router must exist before its URL is read for the
    // environment, and the folder before a path in it is formed. Both variables are set before a
    // test body can start the service.
    FakeIgd igd;
    const ScopedEnvironment device{"KORVANE_TEST_UPNP_DEVICE_URL", igd.GetDescriptionUrl().c_str()};
    const ScopedEnvironment timeScale{"KORVANE_TEST_TIME_SCALE", "100"};
    TempFolder temp;
    const std::string rulesFile = temp.Child("rules.xml");
    std::string out = temp.Child("out.txt");

private:
    int m_runs = 0;
};

// Builds one rule whose settings are a query string inside XML text, hence "&amp;" between them.
// Both Uuids are fixed, so calls with 9400 and then 9401 describe an edit of the same rule, not a
// second one.
std::string MappingRule(int externalPort, int destinationPort, bool isPersistent, bool isEnabled = true)
{
    return std::string("<ServiceRule Name=\"Mapping\" IsEnabled=\"") + (isEnabled ? "true" : "false") +
           "\" ErrorsTreatment=\"error\" Uuid=\"5E6F7A8B-0000-4000-8000-00000000C001\"><Service Name=\"Upnpc\" Uuid=\"" +
           kRecord + "\">proto=tcp&amp;ext_port=" + std::to_string(externalPort) +
           "&amp;dest_host=127.0.0.1&amp;dest_port=" + std::to_string(destinationPort) +
           "&amp;is_force=false&amp;is_persistent=" + (isPersistent ? "true" : "false") + "</Service></ServiceRule>";
}

TEST_F(ServiceWithRouter, KeepsAMappingAliveAndRemovesItAtTheEnd)
{
    WriteRules(MappingRule(9400, 8081, false));
    const std::unique_ptr<ServiceProcess> service = Run();
    ASSERT_TRUE(WaitForText(out, "Server successfully started.")) << ReadFile(out);
    // An assertion that stops the test, because the next line takes the first element of the list.
    ASSERT_EQ(std::vector<std::string>{"9400/TCP"}, Ports());
    const FakeIgd::Mapping mapping = igd.GetMappings()[0];
    EXPECT_EQ("Korvane 127.0.0.1:" + std::string(kRecord), mapping.description);
    EXPECT_EQ("127.0.0.1", mapping.internalClient);
    EXPECT_EQ("8081", mapping.internalPort);

    // Removes the mapping without the service's doing. Its five-minute check, a hundred times
    // faster, comes round after 3 seconds, well within the 15 allowed below.
    ASSERT_TRUE(igd.DropMapping("9400", "TCP"));
    EXPECT_TRUE(WaitForText(out,
                            "UPnP port mapping rule \"9400 to 127.0.0.1:8081\" has been deleted by router, trying to "
                            "restore...",
                            15))
        << ReadFile(out);
    // The log line announces the attempt, not its success, so the mapping may return a little
    // later and has to be polled for.
    EXPECT_TRUE(WaitForPorts({"9400/TCP"}));

    service->Signal(SIGTERM);
    EXPECT_EQ(0, service->WaitForExit(30.0)) << ReadFile(out);
    EXPECT_TRUE(Ports().empty());
}

// Four runs share one data folder and differ only in the rules file: a first start, an unchanged
// restart, an edited port and a disabled rule. Each run must have exited before the next begins.
TEST_F(ServiceWithRouter, APersistentMappingOutlivesTheServiceUntilEditedOrDisabled)
{
    WriteRules(MappingRule(9400, 8081, true));
    {
        const std::unique_ptr<ServiceProcess> service = Run();
        ASSERT_TRUE(WaitForText(out, "Server successfully started.")) << ReadFile(out);
        service->Signal(SIGTERM);
        EXPECT_EQ(0, service->WaitForExit(30.0)) << ReadFile(out);
    }
    EXPECT_EQ(std::vector<std::string>{"9400/TCP"}, Ports());

    // Forgets the first run's requests, so that the count below covers the second run only.
    igd.ClearRequests();
    {
        const std::unique_ptr<ServiceProcess> service = Run();
        ASSERT_TRUE(WaitForText(out, "Upnpc service " + std::string(kRecord) + ": created, started, persistent."))
            << ReadFile(out);
        ASSERT_TRUE(WaitForText(out, "Server successfully started.")) << ReadFile(out);
        // The mapping left by the first run is taken over as it is, not added again.
        EXPECT_EQ(0u, igd.CountRequests("AddPortMapping"));
        service->Signal(SIGTERM);
        EXPECT_EQ(0, service->WaitForExit(30.0)) << ReadFile(out);
    }

    WriteRules(MappingRule(9401, 8081, true));
    {
        const std::unique_ptr<ServiceProcess> service = Run();
        ASSERT_TRUE(WaitForText(out, "Server successfully started.")) << ReadFile(out);
        // The full list is compared, so this proves both that 9401 was added and that the old 9400
        // was removed.
        EXPECT_EQ(std::vector<std::string>{"9401/TCP"}, Ports());
        service->Signal(SIGTERM);
        EXPECT_EQ(0, service->WaitForExit(30.0)) << ReadFile(out);
    }

    WriteRules(MappingRule(9401, 8081, true, false));
    {
        const std::unique_ptr<ServiceProcess> service = Run();
        ASSERT_TRUE(WaitForText(out, "Server successfully started.")) << ReadFile(out);
        // The disabled rule's mapping is already gone once the start is reported, before any
        // SIGTERM.
        EXPECT_TRUE(Ports().empty());
        service->Signal(SIGTERM);
        EXPECT_EQ(0, service->WaitForExit(30.0)) << ReadFile(out);
    }
}

TEST_F(ServiceWithRouter, ForeignMappingsOnThePort)
{
    // UDP on the port is no obstacle for TCP.
    igd.SetMappings({FakeIgd::Mapping{"9400", "UDP", "10.0.0.5", "53", "someone else"}});
    WriteRules(MappingRule(9400, 8081, false));
    {
        const std::unique_ptr<ServiceProcess> service = Run();
        ASSERT_TRUE(WaitForText(out, "Server successfully started.")) << ReadFile(out);
        EXPECT_EQ((std::vector<std::string>{"9400/UDP", "9400/TCP"}), Ports());
        service->Signal(SIGTERM);
        EXPECT_EQ(0, service->WaitForExit(30.0)) << ReadFile(out);
    }
    // The service removes its own TCP mapping and leaves the foreign UDP one on the same port
    // number.
    EXPECT_EQ(std::vector<std::string>{"9400/UDP"}, Ports());

    // TCP to another client is.
    igd.SetMappings({FakeIgd::Mapping{"9400", "TCP", "10.0.0.5", "8081", "someone else"}});
    ExpectStartFailure("Could not add new UPnP port mapping: port 9400 already used by another application");
    EXPECT_EQ(std::vector<std::string>{"9400/TCP"}, Ports());
}

TEST_F(ServiceWithRouter, BadRouterAnswersReachTheLog)
{
    WriteRules(MappingRule(9400, 8081, false));
    // One way for the router to fail: the action it spoils, how, and the log text expected after
    // "The engine did not start: ". A fault of 0 means none.
    struct Row
    {
        const char* action;
        FakeIgd::Misbehaviour misbehaviour;
        int fault;
        bool isListingEndless;
        std::string text;
    } rows[] = {
        {"GetGenericPortMappingEntry", FakeIgd::Misbehaviour::MALFORMED_XML, 0, false,
         "Could not request UPnP port mapping entry (-1)"},
        {"GetGenericPortMappingEntry", FakeIgd::Misbehaviour::EMPTY_HTTP_500, 0, false,
         "Could not request UPnP port mapping entry (-3)"},
        // The library gives up waiting for data after 5 seconds.
        {"GetGenericPortMappingEntry", FakeIgd::Misbehaviour::SILENCE, 0, false,
         "Could not request UPnP port mapping entry (-3)"},
        // One byte a second would hold the call for ever: its deadline ends it after 20 seconds.
        {"GetGenericPortMappingEntry", FakeIgd::Misbehaviour::TRICKLE, 0, false,
         "Could not request UPnP port mapping entry (-3)"},
        {"GetGenericPortMappingEntry", FakeIgd::Misbehaviour::NONE, 0, true,
         "Could not request UPnP port mapping entry (more than 1024 entries)"},
        {"AddPortMapping", FakeIgd::Misbehaviour::NONE, 718, false,
         "Could not add new UPnP port mapping TCP 9400 to 127.0.0.1:8081 (718)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        igd.SetMisbehaviour(row.action, row.misbehaviour);
        igd.SetFault(row.action, row.fault);
        igd.SetEndlessListing(row.isListingEndless);
        // The slowest row is the trickled answer, ended after 20 seconds, which still fits the 30
        // seconds allowed there.
        ExpectStartFailure(row.text);
        // All rows share one router, so each failure is cleared before the next row sets its own.
        igd.SetMisbehaviour(row.action, FakeIgd::Misbehaviour::NONE);
        igd.SetFault(row.action, 0);
        igd.SetEndlessListing(false);
        EXPECT_TRUE(Ports().empty());
    }
}

TEST_F(ServiceWithRouter, AnInputOnTheRoutersPortForwardsAndUnmapsOnSigterm)
{
    EchoServer echo;
    WriteRules(Rule("0901", true, "upnp_tcp://*:9500", {"tcp://127.0.0.1:" + std::to_string(echo.Port())}));
    const std::unique_ptr<ServiceProcess> service = Run();
    ASSERT_TRUE(WaitForText(out, "Server successfully started.")) << ReadFile(out);
    ASSERT_EQ(std::vector<std::string>{"9500/TCP"}, Ports());
    // The fake router carries no traffic. The test connects straight to the internal port that the
    // service registered, which is where a router would send a client of port 9500.
    const int client = Connect(std::stoi(igd.GetMappings()[0].internalPort));
    ASSERT_GE(client, 0);
    ASSERT_TRUE(WriteAll(client, "via the router"));
    EXPECT_EQ("via the router", ReadExactly(client, 14));
    close(client);
    service->Signal(SIGTERM);
    EXPECT_EQ(0, service->WaitForExit(30.0)) << ReadFile(out);
    EXPECT_TRUE(Ports().empty());
}

TEST_F(ServiceWithRouter, ASecuredInputServesTlsClientsOnly)
{
    EchoServer echo;
    WriteRules(Rule("0904", true, "upnp_tcp://*:9700?certificate=anonymous",
                    {"tcp://127.0.0.1:" + std::to_string(echo.Port())}));
    const std::unique_ptr<ServiceProcess> service = Run();
    ASSERT_TRUE(WaitForText(out, "Server successfully started.")) << ReadFile(out);
    ASSERT_EQ(std::vector<std::string>{"9700/TCP"}, Ports());
    const std::string port = igd.GetMappings()[0].internalPort;
    {
        OpenSslProcess client({"s_client", "-connect", "127.0.0.1:" + port, "-quiet"}, temp.Child("s_client.txt"));
        client.Send("secured line\n");
        EXPECT_TRUE(client.WaitForOutput("secured line\n")) << ReadFile(temp.Child("s_client.txt")) << ReadFile(out);
    }
    // A plain client's bytes are no handshake: they never reach the echo.
    const int plain = Connect(std::stoi(port));
    ASSERT_GE(plain, 0);
    ASSERT_TRUE(WriteAll(plain, "plain line\n"));
    // Whatever comes back, be it a TLS alert or nothing, passes as long as it is not the 11 bytes
    // sent.
    EXPECT_NE("plain line\n", ReadExactly(plain, 11));
    close(plain);
    service->Signal(SIGTERM);
    EXPECT_EQ(0, service->WaitForExit(30.0)) << ReadFile(out);
    EXPECT_TRUE(Ports().empty());
}

TEST_F(ServiceWithRouter, AUdpInputForwardsDatagramsAndASecuredOneIsNotOpened)
{
    LoopbackUdpSocket destination;
    const std::string to = "udp://127.0.0.1:" + std::to_string(destination.Port());
    // The two rules differ in the certificate option, and the failure of the second must not keep
    // the first from working.
    WriteRules(Rule("0902", true, "upnp_udp://*:9600", {to}) +
               Rule("0903", true, "upnp_udp://*:9601?certificate=anonymous", {to}));
    const std::unique_ptr<ServiceProcess> service = Run();
    ASSERT_TRUE(WaitForText(out, "Could not open UPnP UDP endpoint: SSL/TLS is not supported for UDP", 30))
        << ReadFile(out);
    // The error of one rule says nothing about the progress of the other, so the mapping is polled
    // for.
    ASSERT_TRUE(WaitForPorts({"9600/UDP"}));
    LoopbackUdpSocket client;
    client.SendTo(static_cast<uint16_t>(std::stoi(igd.GetMappings()[0].internalPort)), "datagram in");
    std::string datagram;
    ASSERT_TRUE(destination.Receive(datagram)) << ReadFile(out);
    EXPECT_EQ("datagram in", datagram);
    destination.Reply("datagram back");
    ASSERT_TRUE(client.Receive(datagram)) << ReadFile(out);
    EXPECT_EQ("datagram back", datagram);
    service->Signal(SIGTERM);
    EXPECT_EQ(0, service->WaitForExit(30.0)) << ReadFile(out);
    EXPECT_TRUE(Ports().empty());
}

} // namespace
