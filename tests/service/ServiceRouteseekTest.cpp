#include "LoopbackServers.h"
#include "ServiceProcess.h"
#include "TinyProxy.h"

#include "FakeHttpService.h"
#include "ScopedEnvironment.h"
#include "ScriptedHttpProxy.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace KorvaneTest;

namespace {

std::string Loopback(int port)
{
    return "127.0.0.1:" + std::to_string(port);
}

std::string Encoded(int port)
{
    return "127.0.0.1%3A" + std::to_string(port);
}

std::string TcpInput(int port)
{
    return "tcp://" + Loopback(port) + "?adapter=loopback";
}

std::string RelayAnswer(const std::vector<int>& relays)
{
    std::string answer = "0\n";
    for (int relay : relays)
        answer += Loopback(relay) + "\n";
    return answer;
}

// korvane-service with relay destinations, asking a fake relay service of the test's own.
class ServiceRouteseek : public ::testing::Test
{
protected:
    void StartService(const std::vector<std::string>& rules, const std::string& serviceUrl = "")
    {
        // Each start its own files: a log of an earlier start already says the server started.
        const std::string run = std::to_string(++starts);
        const std::string file = temp.Child("rules" + run + ".xml");
        {
            std::ofstream out(file);
            out << "<?xml version=\"1.0\"?><RuleSet Version=\"2.1\">";
            for (const std::string& rule : rules)
                out << rule;
            out << "</RuleSet>";
        }
        log = temp.Child("out" + run + ".txt");
        {
            const ScopedEnvironment url("KORVANE_ROUTESEEK_URL",
                                        (serviceUrl.empty() ? relayService.BaseUrl() : serviceUrl).c_str());
            service.reset(new ServiceProcess({"--data-dir", temp.GetPath(), "--rules", file, "--log-level", "debug"}, log));
        }
        ASSERT_TRUE(WaitForText(log, "Server successfully started.")) << ReadFile(log);
    }

    // A round trip through the rule's input, within the time.
    static bool Echoes(int input, const std::string& data = "relayed bytes", int seconds = 10)
    {
        const int client = Connect(input);
        if (client < 0)
            return false;
        const timeval timeout{seconds, 0};
        setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        const bool isEchoed = WriteAll(client, data) && ReadExactly(client, data.size()) == data;
        close(client);
        return isEchoed;
    }

    std::vector<Http::Exchange> Seen(const std::string& prefix)
    {
        std::vector<Http::Exchange> seen;
        for (const Http::Exchange& exchange : relayService.Exchanges()) {
            if (exchange.path.compare(0, prefix.size(), prefix) == 0)
                seen.push_back(exchange);
        }
        return seen;
    }

    std::size_t Count(const std::string& text) const
    {
        const std::string content = ReadFile(log);
        std::size_t count = 0;
        for (std::size_t at = content.find(text); at != std::string::npos; at = content.find(text, at + 1))
            ++count;
        return count;
    }

    Http::FakeHttpService relayService;
    EchoServer echo;
    TempFolder temp;
    int starts = 0;
    std::string log;
    std::unique_ptr<ServiceProcess> service;
};

// The first relay refuses, the second carries the data; the outcomes are reported and the proxy that
// worked serves the next connection without a question.
TEST_F(ServiceRouteseek, DataGoesThroughTheRelayThatWorksAndTheNextConnectionReusesIt)
{
    Http::ScriptedHttpProxy relay;
    const int refusing = RefusingPort();
    relayService.Script("/proxy/list", {{200, RelayAnswer({refusing, relay.Port()})}});
    const int input = FreePort();
    ASSERT_NO_FATAL_FAILURE(StartService({Rule("0001", true, TcpInput(input), {"routeseek://" + Loopback(echo.Port())})}));
    EXPECT_TRUE(Echoes(input));
    ASSERT_TRUE(relayService.WaitForExchanges(3)) << ReadFile(log);
    const std::vector<Http::Exchange> seen = relayService.Exchanges();
    const std::string common = "e=" + Encoded(echo.Port()) + "&v=2.4.1.1133&p=0";
    EXPECT_EQ(seen[0].target, "/proxy/list?" + common);
    EXPECT_EQ(seen[0].headers.at("user-agent"), "Korvane");
    EXPECT_EQ(seen[1].target, "/report/error/connect");
    EXPECT_EQ(seen[1].body, common + "&h=" + Encoded(refusing));
    EXPECT_EQ(seen[2].target, "/report/success");
    EXPECT_EQ(seen[2].body, common + "&h=" + Encoded(relay.Port()));
    ASSERT_EQ(relay.Requests().size(), 1u);
    EXPECT_EQ(relay.Requests()[0].requestLine, "CONNECT " + Loopback(echo.Port()) + " HTTP/1.0");

    EXPECT_TRUE(Echoes(input));
    EXPECT_TRUE(WaitForText(log, "Routeseek restored proxy " + Loopback(relay.Port()) + "."));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(relayService.Exchanges().size(), 3u) << "the cached proxy: no question, no report";
    EXPECT_EQ(relay.Requests().size(), 2u);
}

// A relay that refuses the tunnel fails the set-up: reported as "error/work", and the engine re-creates
// the connection through the next relay.
TEST_F(ServiceRouteseek, ARelayRefusingTheTunnelIsReportedAndTheNextOneTakesOver)
{
    Http::ScriptedHttpProxy forbidding("HTTP/1.1 403 Forbidden\r\n\r\n");
    Http::ScriptedHttpProxy relay;
    relayService.Script("/proxy/list", {{200, RelayAnswer({forbidding.Port(), relay.Port()})}});
    const int input = FreePort();
    ASSERT_NO_FATAL_FAILURE(StartService({Rule("0001", true, TcpInput(input), {"routeseek://" + Loopback(echo.Port())})}));
    EXPECT_TRUE(Echoes(input)) << ReadFile(log);
    ASSERT_TRUE(relayService.WaitForExchanges(3));
    const std::string common = "e=" + Encoded(echo.Port()) + "&v=2.4.1.1133&p=0";
    ASSERT_EQ(Seen("/report/").size(), 2u);
    EXPECT_EQ(Seen("/report/")[0].target, "/report/error/work");
    EXPECT_EQ(Seen("/report/")[0].body, common + "&h=" + Encoded(forbidding.Port()));
    EXPECT_EQ(Seen("/report/")[1].target, "/report/success");
    EXPECT_EQ(Seen("/report/")[1].body, common + "&h=" + Encoded(relay.Port()));
    EXPECT_EQ(Count("Reopening outcoming first connection for tunnel"), 1u);
    EXPECT_EQ(Count("Routeseek tries to make connection through " + Loopback(relay.Port()) + "..."), 1u);
}

// Behind own proxies a relay that cannot be reached fails in the set-up (the last own proxy's CONNECT to
// it), not inside the connection's creation: reported as "error/work", and the engine's re-creation
// takes the next relay behind the same own proxies.
TEST_F(ServiceRouteseek, BehindOwnProxiesAnUnreachableRelayFailsTheSetup)
{
    Http::ScriptedHttpProxy ownFirst;
    Http::ScriptedHttpProxy ownSecond;
    Http::ScriptedHttpProxy relay;
    const int unreachable = RefusingPort();
    relayService.Script("/proxy/list", {{200, RelayAnswer({unreachable, relay.Port()})}});
    const int input = FreePort();
    ASSERT_NO_FATAL_FAILURE(StartService({Rule("0001", true, TcpInput(input),
                                               {"routeseek://" + Loopback(echo.Port()) + "?proxy=http://" +
                                                Loopback(ownFirst.Port()) + "&proxy=http://" + Loopback(ownSecond.Port())})}));
    EXPECT_TRUE(Echoes(input)) << ReadFile(log);
    ASSERT_TRUE(relayService.WaitForExchanges(3));
    const std::string common = "e=" + Encoded(echo.Port()) + "&v=2.4.1.1133&p=2";
    EXPECT_EQ(relayService.Exchanges()[0].path, "/proxy/list?e=" + Encoded(echo.Port()) + "&v=2.4.1.1133&p=2");
    ASSERT_EQ(Seen("/report/").size(), 2u);
    EXPECT_EQ(Seen("/report/")[0].path, "/report/error/work");
    EXPECT_EQ(Seen("/report/")[0].body, common + "&h=" + Encoded(unreachable));
    EXPECT_EQ(Seen("/report/")[1].path, "/report/success");
    EXPECT_EQ(Seen("/report/")[1].body, common + "&h=" + Encoded(relay.Port()));
    std::vector<std::string> secondHopLines;
    for (const auto& seen : ownSecond.Requests())
        secondHopLines.push_back(seen.requestLine);
    EXPECT_EQ(secondHopLines, (std::vector<std::string>{"CONNECT " + Loopback(unreachable) + " HTTP/1.0",
                                                        "CONNECT " + Loopback(relay.Port()) + " HTTP/1.0"}));
    EXPECT_EQ(Count("Reopening outcoming first connection for tunnel"), 1u);
}

// Whatever keeps the service from naming a relay, the data goes over the direct connection.
TEST_F(ServiceRouteseek, AnUnusableServiceLeadsToTheDirectConnection)
{
    const int input = FreePort();
    ASSERT_NO_FATAL_FAILURE(StartService({Rule("0001", true, TcpInput(input), {"routeseek://" + Loopback(echo.Port())})}));
    const std::string unavailable = "Routeseek service could not find network path: service temporarily unavailable, "
                                    "please try to use it later";
    struct Row
    {
        Http::Answer answer;
        std::string text;
    } rows[] = {
        {{200, "1 quota exceeded\n"}, "Routeseek service could not find network path: quota exceeded"},
        {{200, "0\n"}, unavailable},
        {{404, "<html><body>Not found</body></html>"}, unavailable},
        {{200, "0\n127.0.0.1:1\n", 60000}, "Unable to communicate with the Routeseek service: \"Timeout was reached (28)\""},
    };
    for (const Row& row : rows) {
        relayService.Script("/proxy/list", {row.answer});
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(Echoes(input, "direct", 40)) << row.text;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(35)) << "at most the total time-out";
        EXPECT_TRUE(WaitForText(log, row.text)) << row.text;
    }
    EXPECT_EQ(Count("Routeseek tries direct connection..."), 4u);
    service.reset();

    const int refusedInput = FreePort();
    ASSERT_NO_FATAL_FAILURE(StartService({Rule("0002", true, TcpInput(refusedInput), {"routeseek://" + Loopback(echo.Port())})},
                                         "http://" + Loopback(RefusingPort()) + "/"));
    EXPECT_TRUE(Echoes(refusedInput, "direct"));
    EXPECT_TRUE(WaitForText(log, "Unable to communicate with the Routeseek service: \"Couldn't connect to server (7)\""));
    EXPECT_TRUE(WaitForText(log, "Routeseek tries direct connection..."));
}

TEST_F(ServiceRouteseek, WithoutAnyWayTheTunnelGoesOnToTheNextDestination)
{
    const int deadRelay = RefusingPort();
    const int unreachable = RefusingPort();
    relayService.Script("/proxy/list", {{200, RelayAnswer({deadRelay})}});
    const int input = FreePort();
    ASSERT_NO_FATAL_FAILURE(StartService({Rule("0001", true, TcpInput(input),
                                               {"routeseek://" + Loopback(unreachable), "tcp://" + Loopback(echo.Port())})}));
    EXPECT_TRUE(Echoes(input));
    EXPECT_TRUE(WaitForText(log, "Routeseek service could not find network path, endpoint is unavailable"));
}

// Two endpoints behind their own guarded proxies: each proxy sees only its endpoint's exchanges and
// tunnels, with its own credentials, and the relay none of them, also with no_proxy set for loopback.
TEST_F(ServiceRouteseek, OwnProxiesCarryOnlyTheirEndpointsTraffic)
{
    Http::ScriptedHttpProxy alices;
    Http::ScriptedHttpProxy bobs;
    Http::ScriptedHttpProxy relay;
    EchoServer otherEcho;
    relayService.Script("/proxy/list", {{200, RelayAnswer({relay.Port()})}});
    const int aliceInput = FreePort();
    const int bobInput = FreePort();
    {
        const ScopedEnvironment bypass("no_proxy", "127.0.0.1");
        ASSERT_NO_FATAL_FAILURE(StartService(
            {Rule("0001", true, TcpInput(aliceInput),
                  {"routeseek://" + Loopback(echo.Port()) + "?proxy=http://alice:s3cret@" + Loopback(alices.Port())}),
             Rule("0002", true, TcpInput(bobInput),
                  {"routeseek://" + Loopback(otherEcho.Port()) + "?proxy=http://bob:0ther-pass@" + Loopback(bobs.Port())})}));
    }
    EXPECT_TRUE(Echoes(aliceInput));
    EXPECT_TRUE(Echoes(bobInput));
    ASSERT_TRUE(relayService.WaitForExchanges(2));
    ASSERT_TRUE(alices.WaitForRequests(3));

    const std::string serviceBase = "http://" + Loopback(relayService.Port());
    const std::vector<Http::ScriptedHttpProxy::Seen> viaAlice = alices.Requests();
    EXPECT_EQ(viaAlice[0].requestLine,
              "GET " + serviceBase + "/proxy/list?e=" + Encoded(echo.Port()) + "&v=2.4.1.1133&p=1 HTTP/1.1");
    EXPECT_EQ(viaAlice[1].requestLine, "CONNECT " + Loopback(relay.Port()) + " HTTP/1.0");
    EXPECT_EQ(viaAlice[2].requestLine, "POST " + serviceBase + "/report/success HTTP/1.1");
    for (const auto& seen : viaAlice)
        EXPECT_EQ(seen.authorization, "Basic YWxpY2U6czNjcmV0") << seen.requestLine;
    const std::vector<Http::ScriptedHttpProxy::Seen> viaBob = bobs.Requests();
    ASSERT_FALSE(viaBob.empty());
    for (const auto& seen : viaBob) {
        EXPECT_EQ(seen.authorization, "Basic Ym9iOjB0aGVyLXBhc3M=") << seen.requestLine;
        EXPECT_EQ(seen.requestLine.find(Encoded(echo.Port())), std::string::npos) << seen.requestLine;
    }
    EXPECT_EQ(viaBob.back().requestLine, "CONNECT " + Loopback(relay.Port()) + " HTTP/1.0");
    const std::vector<Http::ScriptedHttpProxy::Seen> atRelay = relay.Requests();
    ASSERT_EQ(atRelay.size(), 2u);
    for (const auto& seen : atRelay)
        EXPECT_EQ(seen.authorization, "") << seen.requestLine;
    const std::string content = ReadFile(log);
    EXPECT_EQ(content.find("s3cret"), std::string::npos);
    EXPECT_EQ(content.find("0ther-pass"), std::string::npos);
}

// A real proxy as the endpoint's own: it forwards the question to the service and opens the tunnel to
// the relay, with the endpoint's credentials, which the relay never sees.
TEST_F(ServiceRouteseek, ThroughTinyproxyAsTheOwnProxy)
{
    if (TinyProxy::FindProgram().empty())
        GTEST_SKIP() << "tinyproxy is not installed (scripts/setup installs the Debian package tinyproxy-bin)";
    Http::ScriptedHttpProxy relay;
    TinyProxy own(temp.Child("tinyproxy"), {{relay.Port()}, "alice", "s3cret"});
    relayService.Script("/proxy/list", {{200, RelayAnswer({relay.Port()})}});
    const int input = FreePort();
    ASSERT_NO_FATAL_FAILURE(StartService({Rule("0001", true, TcpInput(input),
                                               {"routeseek://" + Loopback(echo.Port()) + "?proxy=http://alice:s3cret@" +
                                                Loopback(own.Port())})}));
    EXPECT_TRUE(Echoes(input)) << ReadFile(log) << own.Log();
    ASSERT_TRUE(relayService.WaitForExchanges(2)) << own.Log();
    EXPECT_EQ(relayService.Exchanges()[0].path, "/proxy/list?e=" + Encoded(echo.Port()) + "&v=2.4.1.1133&p=1");
    EXPECT_EQ(relayService.Exchanges()[0].headers.count("proxy-authorization"), 0u) << "the proxy keeps its credentials";
    EXPECT_EQ(relayService.Exchanges()[1].path, "/report/success");
    ASSERT_EQ(relay.Requests().size(), 1u);
    EXPECT_EQ(relay.Requests()[0].requestLine, "CONNECT " + Loopback(echo.Port()) + " HTTP/1.0");
    EXPECT_EQ(relay.Requests()[0].authorization, "");
    EXPECT_NE(own.Log().find("CONNECT " + Loopback(relay.Port())), std::string::npos) << own.Log();
}

// A report the service holds for long never stands in the way of data.
TEST_F(ServiceRouteseek, AHeldReportDoesNotDelayData)
{
    Http::ScriptedHttpProxy relay;
    relayService.Script("/proxy/list", {{200, RelayAnswer({relay.Port()})}});
    relayService.Script("/report/", {{200, "", 20000}});
    const int plainInput = FreePort();
    const int relayInput = FreePort();
    ASSERT_NO_FATAL_FAILURE(StartService({Rule("0001", true, TcpInput(plainInput), {"tcp://" + Loopback(echo.Port())}),
                                          Rule("0002", true, TcpInput(relayInput), {"routeseek://" + Loopback(echo.Port())})}));
    const int open = Connect(plainInput);
    ASSERT_GE(open, 0);
    const timeval timeout{5, 0};
    setsockopt(open, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    ASSERT_TRUE(WriteAll(open, "first") && ReadExactly(open, 5) == "first");
    EXPECT_TRUE(Echoes(relayInput));
    ASSERT_TRUE(relayService.WaitForExchanges(2)) << "the success report is held";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(WriteAll(open, "second") && ReadExactly(open, 6) == "second");
    EXPECT_TRUE(Echoes(relayInput, "again"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    close(open);
    const auto stop = std::chrono::steady_clock::now();
    service->Signal(SIGTERM);
    EXPECT_EQ(service->WaitForExit(15), 0) << "the held report ends with the service";
    EXPECT_LT(std::chrono::steady_clock::now() - stop, std::chrono::seconds(10));
}

} // namespace
