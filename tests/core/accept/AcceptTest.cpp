/*
 * Runs the server against real loopback sockets and checks what clients see while rules are
 * started, updated, disabled, deleted or stopped. Most tests start a rule, ask for its port and
 * send text through the tunnel to an echo server and back. Calls that could hang run under the
 * watchdog, so a deadlock shows as a failed expectation. A connection refused, -1 from Client, is
 * the proof that an acceptor is closed.
 */
#include "AcceptFixture.h"

#include "../engine/EngineTestSupport.h"

#include <Korvane/Server.h>

#include <boost/filesystem.hpp>

#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

namespace KorvaneTest {
namespace {

using namespace Korvane;

class Accept : public AcceptFixture
{
};

TEST_F(Accept, RelaysBothWaysToTheFirstDestinationThatOpens)
{
    const struct
    {
        const char* name;
        // In the second case nothing listens on the first port, so the text comes back only if the
        // rule goes on to its next destination.
        std::vector<int> destinations;
    } cases[] = {{"echo only", {echo.Port()}}, {"dead first", {UnusedPort(), echo.Port()}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TunnelRule rule = MakeRule(c.destinations);
        Start(rule);
        const int port = PortOf(rule);
        EXPECT_NE(0, port);
        const std::string block(100000, 'k');
        for (const std::string& text : {std::string("hello"), block})
            EXPECT_EQ(text, RoundTrip(Client(port), text));
        // Stopped in each round, so that the next case starts the server afresh with its own rule.
        EXPECT_TRUE(FinishesWithin(kWatchdog, [] { Server().Stop(); }));
    }
}

// Configured on port 0, the line shows the chosen port beside the configured identifier; configured on
// that very port, the two are the same and shown once, after two blanks. The closing line repeats the
// text and the acceptor's instance id.
TEST_F(Accept, TheEndpointLinesShowTheChosenAndTheConfiguredIdentifiers)
{
    LogCapture log;
    TunnelRule rule = MakeRule({echo.Port()});
    Start(rule);
    const int port = PortOf(rule);
    // The new endpoint takes over the old input's uuid, so for the server it is the same input
    // with another address, from port 0 to the port it was given.
    const BasicString<wchar_t> inputUuid = rule.GetInputs()[0].GetUuid();
    rule.GetInputs().Remove(0);
    rule.GetInputs().Append(Tcp(port, true, &inputUuid));
    ASSERT_TRUE(FinishesWithin(kWatchdog, [&rule] { Server().UpdateRule(rule); }));
    EXPECT_EQ(port, PortOf(rule));
    // Stopped before the log is read, since the second acceptor writes its closing line only now.
    StopServer();

    std::string endpointLines;
    for (const std::string& line : log.Lines()) {
        // This marker is 13 characters long, hence the 13 below, which cuts off everything up to
        // the message text.
        const std::size_t message = line.find("Information: ");
        if (message != std::string::npos && line.find("ncoming connections") != std::string::npos)
            endpointLines += line.substr(message + 13) + "\n";
    }
    const std::string chosen = R"("tcp://127\.0\.0\.1:)" + std::to_string(port) + "\"";
    const std::string configured = R"( \(tcp://127\.0\.0\.1:\*\))";
    // The back references \1 and \2 make each closing line carry the id of its own opening line.
    // As regex_match must cover the whole text, the order is checked too, and an extra line fails
    // the test.
    const std::regex expected("Endpoint " + chosen + configured + R"( opened for incoming connections - (\d+)\.\n)" +
                              "Closing incoming connections endpoint " + chosen + configured + R"( - \1\.\n)" +
                              "Endpoint  " + chosen + R"( opened for incoming connections - (\d+)\.\n)" +
                              "Closing incoming connections endpoint  " + chosen + R"( - \2\.\n)");
    EXPECT_TRUE(std::regex_match(endpointLines, expected)) << endpointLines;
}

TEST_F(Accept, TheAcceptedConnectionsLimitDeletesTheRuleAfterServingTheLastConnection)
{
    for (unsigned long limit : {0ul, 1ul, 2ul}) {
        SCOPED_TRACE(limit);
        const TunnelRule rule = MakeRule({echo.Port()}, limit);
        Start(rule);
        const int port = PortOf(rule);
        // Limit 0 means no limit, so three connections are made to show that the rule outlives
        // them; otherwise exactly as many as the limit allows.
        const unsigned long served = limit == 0 ? 3 : limit;
        for (unsigned long i = 0; i < served; ++i)
            EXPECT_EQ("ping", RoundTrip(Client(port), "ping")) << "connection " << i + 1;
        if (limit == 0) {
            EXPECT_TRUE(Server().IsRuleEnabled(rule.GetUuid()));
        } else {
            // Waits first, because the rule is deleted in the background; connecting at once could
            // still find the port open.
            EXPECT_TRUE(BecomesInactive(rule));
            EXPECT_EQ(-1, Client(port)) << "the port closes with the rule";
        }
        EXPECT_TRUE(FinishesWithin(kWatchdog, [] { Server().Stop(); }));
    }
}

TEST_F(Accept, UpdatingAndDeletingWhileTrafficRunsKeepsEveryCallPrompt)
{
    TunnelRule rule = MakeRule({echo.Port()});
    Start(rule);
    int port = PortOf(rule);
    for (int round = 0; round < 5; ++round) {
        const int client = Client(port);
        EXPECT_EQ("before", RoundTrip(client, "before"));
        bool result = false;
        ASSERT_TRUE(FinishesWithin(kWatchdog, [&] { result = Server().UpdateRule(rule); }));
        EXPECT_TRUE(result);
        // The input is configured on port 0, so an update may move it to another port. If the
        // system picks the same number again, the old port is in use and must not be expected to
        // refuse.
        const int oldPort = port;
        port = PortOf(rule);
        EXPECT_EQ("after", RoundTrip(Client(port), "after"));
        if (port != oldPort) {
            EXPECT_EQ(-1, Client(oldPort)) << "the old acceptor is closed when the update returns";
        }
    }
    bool isDeleted = false;
    ASSERT_TRUE(FinishesWithin(kWatchdog, [&] { isDeleted = Server().DeleteRule(rule.GetUuid()); }));
    EXPECT_TRUE(isDeleted);
    EXPECT_EQ(-1, Client(port));
}

TEST_F(Accept, ADisabledRulesPortRefusesConnections)
{
    TunnelRule rule = MakeRule({echo.Port()});
    Start(rule);
    const int port = PortOf(rule);
    EXPECT_EQ("on", RoundTrip(Client(port), "on"));
    // Changes only the test's copy; the server learns of it through UpdateRule.
    rule.Enable(false);
    bool result = false;
    ASSERT_TRUE(FinishesWithin(kWatchdog, [&] { result = Server().UpdateRule(rule); }));
    EXPECT_TRUE(result);
    EXPECT_FALSE(Server().IsRuleEnabled(rule.GetUuid()));
    EXPECT_EQ(-1, Client(port));
}

TEST_F(Accept, StopWithOpenTunnelsReturns)
{
    const TunnelRule rule = MakeRule({echo.Port()});
    Start(rule);
    const int port = PortOf(rule);
    // Client keeps these sockets open until the fixture ends, so four tunnels are live when Stop
    // is called.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ("open", RoundTrip(Client(port), "open"));
    EXPECT_TRUE(FinishesWithin(kWatchdog, [] { Server().Stop(); }));
}

// A handled signal makes the reactor's wait return EINTR; the reactor must go on accepting after it.
TEST_F(Accept, ASignalInterruptingTheReactorsWaitDoesNotStopAccepting)
{
    struct sigaction ignore {};
    // An empty handler and not SIG_IGN, because an ignored signal interrupts nothing. SA_RESTART
    // resumes other blocking calls, such as plain reads, but does not cover waits like poll or
    // epoll_wait, which still return EINTR.
    ignore.sa_handler = [](int) {};
    ignore.sa_flags = SA_RESTART;
    struct sigaction previous {};
    ASSERT_EQ(0, sigaction(SIGUSR2, &ignore, &previous));

    const TunnelRule rule = MakeRule({echo.Port()});
    Start(rule);
    const int port = PortOf(rule);
    EXPECT_EQ("before", RoundTrip(Client(port), "before"));
    // Every thread, since nothing says which one the kernel would pick for a process-wide signal.
    for (const auto& task : boost::filesystem::directory_iterator("/proc/self/task"))
        syscall(SYS_tgkill, getpid(), std::stoi(task.path().filename().string()), SIGUSR2);
    EXPECT_EQ("after", RoundTrip(Client(port), "after"));

    EXPECT_TRUE(FinishesWithin(kWatchdog, [] { Server().Stop(); }));
    // Put back last, when the server's threads no longer need the handler.
    sigaction(SIGUSR2, &previous, nullptr);
}

} // namespace
} // namespace KorvaneTest
