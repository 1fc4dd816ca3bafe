#include "../worker/WorkerTestSupport.h"
#include "LoopbackEcho.h"

#include <Korvane/EndpointAddress.h>
#include <Korvane/RuleSet.h>
#include <Korvane/Rules.h>
#include <Korvane/Server.h>
#include <Korvane/SslCertificatesStorage.h>
#include <Korvane/Testing/ModuleBindings.h>

#include <Korvane/Platform/Paths.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace KorvaneTest {
namespace {

using namespace Korvane;

const unsigned char kKey[] = {1};
const std::chrono::seconds kWatchdog(20);

RuleEndpoint Tcp(int port, bool isAcceptor)
{
    return RuleEndpoint(BasicString<wchar_t>((L"tcp://127.0.0.1:" + std::to_wstring(port)).c_str()), isAcceptor);
}

// Through the real network module, from a loopback port the system chooses to the destinations in order.
class Accept : public ::testing::Test
{
protected:
    Accept() { Testing::UseOnlyModuleFolder(Platform::GetExecutableFolder()); }
    ~Accept() override
    {
        if (Server().IsStarted()) {
            EXPECT_TRUE(FinishesWithin(kWatchdog, [] { Server().Stop(); }));
        }
        for (int client : clients)
            ::close(client);
    }

    TunnelRule MakeRule(const std::vector<int>& destinations, unsigned long limit = 0)
    {
        TunnelRule rule;
        rule.GetInputs().Append(Tcp(0, true));
        for (int port : destinations)
            rule.GetDestinations().Append(Tcp(port, false));
        rule.SetAcceptedConnectionsLimit(limit);
        return rule;
    }

    void Start(const TunnelRule& rule)
    {
        RuleSet rules;
        rules.Append(rule);
        Server().Start(rules, storage);
    }

    static int PortOf(const TunnelRule& rule)
    {
        const std::wstring identifier =
            Server().GetRealOpenedEndpointAddress(rule.GetUuid(), rule.GetInputs()[0].GetUuid())
                ->GetResourceIdentifier()
                .GetCStr();
        return std::stoi(identifier.substr(identifier.rfind(L':') + 1));
    }

    int Client(int port)
    {
        const int client = Connect(port);
        if (client >= 0)
            clients.push_back(client);
        return client;
    }

    static bool BecomesInactive(const TunnelRule& rule)
    {
        for (int i = 0; i < 500 && Server().IsRuleEnabled(rule.GetUuid()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return !Server().IsRuleEnabled(rule.GetUuid());
    }

    FakeServices services;
    SslCertificatesStorage storage{L"/nonexistent/korvane-certificates", kKey, 1};
    LoopbackEcho echo;
    std::vector<int> clients;
};

TEST_F(Accept, RelaysBothWaysToTheFirstDestinationThatOpens)
{
    const struct
    {
        const char* name;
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
        EXPECT_TRUE(FinishesWithin(kWatchdog, [] { Server().Stop(); }));
    }
}

TEST_F(Accept, TheAcceptedConnectionsLimitDeletesTheRuleAfterServingTheLastConnection)
{
    for (unsigned long limit : {0ul, 1ul, 2ul}) {
        SCOPED_TRACE(limit);
        const TunnelRule rule = MakeRule({echo.Port()}, limit);
        Start(rule);
        const int port = PortOf(rule);
        const unsigned long served = limit == 0 ? 3 : limit;
        for (unsigned long i = 0; i < served; ++i)
            EXPECT_EQ("ping", RoundTrip(Client(port), "ping")) << "connection " << i + 1;
        if (limit == 0) {
            EXPECT_TRUE(Server().IsRuleEnabled(rule.GetUuid()));
        } else {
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
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ("open", RoundTrip(Client(port), "open"));
    EXPECT_TRUE(FinishesWithin(kWatchdog, [] { Server().Stop(); }));
}

} // namespace
} // namespace KorvaneTest
