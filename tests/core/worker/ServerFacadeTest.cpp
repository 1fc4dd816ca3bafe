/*
 * Checks the server's public calls across its states: stopped, starting, started, failed to start
 * and stopping. The tests start the one server behind Server() with a rule set and a certificate
 * storage, then compare return values, exact exception texts and the FakeServices counters.
 * Because that server is shared by all the tests here, each must leave it stopped, which the
 * fixture's destructor ensures. Two tests call the server from another thread while Start or Stop
 * is still running, where a wrong lock order would show as a hang.
 */
#include "../engine/EngineTestSupport.h"
#include "WorkerTestSupport.h"

#include "model/ModulesFactory.h"

#include <Korvane/EndpointAddress.h>
#include <Korvane/Connection.h>
#include <Korvane/Exceptions.h>
#include <Korvane/RuleSet.h>
#include <Korvane/SslCertificatesStorage.h>
#include <Korvane/Testing/ModuleBindings.h>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace KorvaneTest {
namespace {

using namespace Korvane;

const unsigned char kKey[] = {1};

class ServerFacade : public ::testing::Test
{
protected:
    // Stops a server the test left running. This body runs before the members are destroyed, so
    // the storage passed to Start still exists while the server stops.
    ~ServerFacade() override
    {
        if (Server().IsStarted())
            Server().Stop();
    }

    FakeServices services;
    SslCertificatesStorage storage{L"/nonexistent/korvane-certificates", kKey, 1};
};

// Turns the outcome of a step into a text that can be compared: a LogicalException gives its
// message, no exception gives an empty string, and another exception passes through to fail the
// test.
std::string LogicalText(const std::function<void()>& step)
{
    try {
        step();
    } catch (const LogicalException& e) {
        return ConvertString(e.GetWhat()).GetCStr();
    }
    return "";
}

// Each operation answers for itself in either state, with the exact texts.
TEST_F(ServerFacade, AnswersEveryOperationInBothStates)
{
    const TunnelRule tunnelRule = MakeTunnelRule();
    const ServiceRule serviceRule = MakeServiceRule(L"count");
    // An empty text stands for a call that must succeed.
    struct Expected
    {
        bool isStarted;
        bool update;
        std::string realAddress, tunnels, endpoints, storage;
    };
    const Expected stopped{false, false, "Could not get real opened endpoint, server does not started",
                           "Could not get tunnels number, server does not started",
                           "Could not get opened endpoints number, server does not started",
                           "SSL certificates storage does not opened"};
    const Expected started{true, true, "Could not find rule " + Ansi(tunnelRule.GetUuid()) +
                                           " in active list.",
                           "", "", ""};
    // Stopped comes first because the start happens inside the loop; the server is then left
    // running for the fixture to stop.
    for (bool isStarted : {false, true}) {
        SCOPED_TRACE(isStarted);
        if (isStarted)
            Server().Start(RuleSet(), storage);
        const Expected& expected = isStarted ? started : stopped;
        EXPECT_EQ(expected.isStarted, Server().IsStarted());
        // Asked before UpdateRule adds the tunnel rule, so even the started server has to answer
        // that it cannot find it.
        EXPECT_EQ(expected.realAddress,
                  LogicalText([&] { Server().GetRealOpenedEndpointAddress(tunnelRule.GetUuid(), L"none"); }));
        EXPECT_EQ(expected.tunnels, LogicalText([] { EXPECT_EQ(0u, Server().GetTunnelsNumber()); }));
        EXPECT_EQ(expected.endpoints, LogicalText([] { EXPECT_EQ(0u, Server().GetOpenedEndpointsNumber()); }));
        EXPECT_EQ(expected.storage, LogicalText([this] { EXPECT_EQ(&storage, &Server().GetCertificatesStorage()); }));
        EXPECT_EQ(expected.update, Server().UpdateRule(tunnelRule));
        EXPECT_EQ(expected.update, Server().UpdateRule(serviceRule));
        EXPECT_EQ(expected.update, Server().IsRuleEnabled(serviceRule.GetUuid()));
        EXPECT_EQ(expected.update, Server().DeleteRule(serviceRule.GetUuid()));
        EXPECT_FALSE(Server().IsRuleEnabled(serviceRule.GetUuid()));
    }
    // Both rounds submit the service rule, but only the started one makes its service, and
    // DeleteRule stops that one: one start, one stop.
    EXPECT_EQ(1, FakeServices::starts.load()) << "a stopped server creates nothing";
    EXPECT_EQ(1, FakeServices::stops.load());
}

TEST_F(ServerFacade, StartsAndStopsOnlyInTheRightStateAndStartsAfreshEachTime)
{
    LogCapture log;
    EXPECT_EQ("The attempt to stop inactive server has been occurred", LogicalText([] { Server().Stop(); }));

    RuleSet rules;
    rules.Append(MakeServiceRule(L"count"));
    rules.Append(MakeTunnelRule());
    Server().Start(rules, storage);
    const BasicString<wchar_t> serviceUuid = rules.GetServices()[0].GetUuid();
    EXPECT_TRUE(Server().IsRuleEnabled(serviceUuid));
    EXPECT_EQ("The attempt to start server twice has been occurred",
              LogicalText([&] { Server().Start(RuleSet(), storage); }));
    EXPECT_TRUE(Server().IsRuleEnabled(serviceUuid)) << "the running engine is untouched";
    EXPECT_EQ(1, FakeServices::starts.load());
    Server().Stop();
    EXPECT_FALSE(Server().IsStarted());

    Server().Start(RuleSet(), storage);
    EXPECT_FALSE(Server().IsRuleEnabled(serviceUuid)) << "a new start has fresh tables";
    Server().Stop();

    for (const char* line : {"Attempt to start server.", "Rule set size: 1 service(s), 1 tunnel(s).",
                             "Rule set size: 0 service(s), 0 tunnel(s).", "Server successfully started.",
                             "Attempt to stop server.", "Server successfully stopped.",
                             "The attempt to stop inactive server has been occurred",
                             "The attempt to start server twice has been occurred"})
        EXPECT_NE(0u, log.Count(line)) << line;
}

// A connection whose rule endpoint names the given pre-listener.
class ListenerConnection : public Connection
{
public:
    ListenerConnection(const RuleEndpoint& endpoint, SharedPtr<const EndpointAddress> address)
        : Connection(endpoint, std::move(address))
    {
    }
    // Empty results are enough here, as the test only counts the listeners created for the
    // connection.
    UniquePtr<EndpointAddress> GetLocalAddress() override { return UniquePtr<EndpointAddress>(); }
    UniquePtr<EndpointAddress> GetRemoteAddress() override { return UniquePtr<EndpointAddress>(); }
    IoHandleInfo GetIoHandle() override { return IoHandleInfo(); }
};

// The file logger is the engine's own listener: the server binds it when it starts.
TEST_F(ServerFacade, StartBindsTheFileLogger)
{
    TempFolder dumps;
    RuleEndpoint endpoint;
    const std::string folder = dumps.GetPath();
    const std::wstring wideFolder(folder.begin(), folder.end());
    endpoint.GetPreListeners().Append(RuleEndpoint::ListenerInfo{L"TrafficLogger/File", wideFolder.c_str()});
    const SharedPtr<const EndpointAddress> address(new FakeAddress);
    ListenerConnection current(endpoint, address);
    ListenerConnection opposite(endpoint, address);
    const TunnelRule rule;
    // Asks the factory for the pre-listeners of the two connections and returns how many it handed
    // to the collector.
    auto listenersMade = [&] {
        std::vector<SharedPtr<Listener>> listeners;
        auto collect = [&listeners](SharedPtr<Listener> listener) { listeners.push_back(listener); };
        GetModulesFactory().CreatePreListeners(Server(), rule, current, opposite, collect);
        return listeners.size();
    };

    // An earlier start in the same process may have bound the logger already, so the binding is
    // cleared first; the count then goes from 0 to 1 through this Start alone.
    GetModulesFactory().RegisterListenerFactory(L"TrafficLogger/File", nullptr);
    EXPECT_EQ(0u, listenersMade());
    Server().Start(RuleSet(), storage);
    EXPECT_EQ(1u, listenersMade());
}

// A global because the probe is bound as a plain function, which cannot carry a captured variable.
const SslCertificatesStorage* g_seenStorage = nullptr;

// Records the storage before throwing, so one call serves both halves of the test: what the server
// knows during activation and what it keeps after a failure.
UniquePtr<Service> CreateStorageProbe(SharedPtr<const ServiceRule>, const ServiceRule::Service&)
{
    g_seenStorage = &Server().GetCertificatesStorage();
    throw InvalidLinkException(L"no such router");
}

// The storage is known while the rules activate, and forgotten when the activation fails.
TEST_F(ServerFacade, FailedStartLeavesTheServerStoppedWithoutStorage)
{
    Testing::BindServiceFactory(L"Probe", &CreateStorageProbe);
    ServiceRule rule;
    rule.GetServices().Append(ServiceRule::Service{L"1", L"Probe", L""});
    RuleSet rules;
    rules.Append(rule);
    const Thrown thrown = ThrownBy([&] { Server().Start(rules, storage); });
    // Unbound before the checks, so that the name does not lead a later test to the probe.
    Testing::BindServiceFactory(L"Probe", nullptr);
    EXPECT_EQ("no such router", thrown.text);
    EXPECT_EQ(&storage, g_seenStorage);
    EXPECT_FALSE(Server().IsStarted());
    EXPECT_EQ("SSL certificates storage does not opened", LogicalText([] { Server().GetCertificatesStorage(); }));

    // A second start after the failure must get as far as the rules: the error names the missing
    // service, not an attempt to start twice.
    rules = RuleSet();
    rules.Append(MakeServiceRule(L"count"));
    rules.GetServices()[0].GetServices()[0].name = L"Missing";
    EXPECT_EQ("Could not find service by name \"Missing\".", ThrownBy([&] { Server().Start(rules, storage); }).text);
    EXPECT_FALSE(Server().IsStarted());
}

// Opened inputs serve while later rules still open, and their connections may ask the server for rules
// of their own (an FTP data rule): the server answers them as started, not as stopped.
TEST_F(ServerFacade, AnEngineThreadReachesTheServerWhileItsRulesStillOpen)
{
    RuleSet rules;
    rules.Append(MakeServiceRule(L"start-block"));
    // Start does not return while the service's start is blocked, so it needs a thread of its own.
    std::thread starting([&] { Server().Start(rules, storage); });
    ASSERT_TRUE(WaitUntil([] { return FakeServices::blockedStarts.load() == 1; }));
    EXPECT_EQ("", LogicalText([] { EXPECT_EQ(0u, Server().GetTunnelsNumber()); }));
    const ServiceRule added = MakeServiceRule(L"count");
    // The update may have to wait for the activation in progress, so calling it on this thread
    // could keep ReleaseStarts from being reached.
    std::future<bool> isAdded = std::async(std::launch::async, [&] { return Server().UpdateRule(added); });
    FakeServices::ReleaseStarts();
    starting.join();
    EXPECT_TRUE(isAdded.get());
    EXPECT_TRUE(Server().IsRuleEnabled(added.GetUuid()));
}

// A service's periodic work that calls the server while it stops gets the stopped answer; Stop returns.
TEST_F(ServerFacade, StopReturnsWhileAnEngineThreadCallsTheServer)
{
    // Set before Start so that the services thread uses it; three calls seen mean that the work is
    // recurring when Stop begins.
    ShortPeriod period(std::chrono::milliseconds(20));
    RuleSet rules;
    rules.Append(MakeServiceRule(L"work-server"));
    Server().Start(rules, storage);
    ASSERT_TRUE(WaitUntil([] { return FakeServices::serverCalls.load() >= 3; }));
    EXPECT_TRUE(FinishesWithin(std::chrono::seconds(5), [] { Server().Stop(); }));
}

} // namespace
} // namespace KorvaneTest
