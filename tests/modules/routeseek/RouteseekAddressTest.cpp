#include "RouteseekTestSupport.h"
#include "ScriptedHttpProxy.h"
#include "TcpTestSupport.h"

#include <Korvane/Connection.h>
#include <Korvane/Endpoint.h>
#include <Korvane/Exceptions.h>
#include <Korvane/Mods/Routeseek/ModuleExports.h>
#include <Korvane/Mods/Routeseek/RouteseekEndpointAddress.h>
#include <Korvane/Platform/Paths.h>
#include <Korvane/Testing/ModuleBindings.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace KorvaneTest;
using namespace Korvane;
using Korvane::Mods::Inet::Proxy;
using Korvane::Mods::Inet::ProxyList;
using Korvane::Mods::Routeseek::RouteseekEndpointAddress;

namespace {

RuleEndpoint Destination(const std::wstring& identifier)
{
    return RuleEndpoint(UniquePtr<EndpointAddress>(new RouteseekEndpointAddress(identifier.c_str(), nullptr)), false);
}

const RouteseekEndpointAddress& Typed(const SharedPtr<const EndpointAddress>& address)
{
    return dynamic_cast<const RouteseekEndpointAddress&>(*address);
}

// The ports of an address's cascade, first hop first.
std::string Cascade(const SharedPtr<const EndpointAddress>& address)
{
    std::string ports;
    for (const Proxy& proxy : Typed(address).GetProxyList())
        ports += (ports.empty() ? "" : " ") + std::to_string(proxy.port);
    return ports;
}

std::string Ports(std::initializer_list<uint16_t> ports)
{
    std::string text;
    for (uint16_t port : ports)
        text += (text.empty() ? "" : " ") + std::to_string(port);
    return text;
}

class RouteseekAddress : public RouteseekFixture
{
protected:
    // A connection released before its set-up ends reports it as failed: before the service goes away.
    void TearDown() override
    {
        connections.clear();
        RouteseekFixture::TearDown();
    }

    // A connection the engine would open, made as the engine makes it; its address is the one the
    // connection keeps.
    SharedPtr<const EndpointAddress> Open(const SharedPtr<const EndpointAddress>& address)
    {
        SharedPtr<Connection> connection(address->CreateRemoteConnection(destination, address));
        connections.push_back(connection);
        return connection->GetRuleEndpointAddress();
    }

    std::vector<std::string> Reports()
    {
        WaitForReports();
        std::vector<std::string> reports;
        for (const Http::Exchange& report : Seen("/report/"))
            reports.push_back(report.path + " " + report.body);
        return reports;
    }

    static std::string ReportLine(const std::string& kind, uint16_t endpointPort, std::size_t own, uint16_t relay)
    {
        return "/report/" + kind + " e=" + EncodedLoopback(endpointPort) + "&v=2.4.1.1133&p=" + std::to_string(own) +
               "&h=" + EncodedLoopback(relay);
    }

    void UseDestination(const std::wstring& identifier)
    {
        destination = Destination(identifier);
        address = destination.GetCombinedAddress();
    }

    Http::Listener target;
    Http::Listener firstRelay;
    Http::Listener secondRelay;
    RuleEndpoint destination;
    SharedPtr<const EndpointAddress> address;
    std::vector<SharedPtr<Connection>> connections;
};

TEST(RouteseekIdentifier, BuildsAndReadsTheTcpFormsWithItsScheme)
{
    Collection<BasicString<wchar_t>> remotes;
    remotes.Append(L"r1");
    ProxyList cascade(2);
    cascade.front() = {L"127.0.0.1", 3128, L"u", L"p w"};
    cascade.back() = {L"proxy.example", 8080, L"", L""};
    struct Row
    {
        BasicString<wchar_t> built;
        std::wstring identifier;
    } rows[] = {
        {RouteseekEndpointAddress::CreateResourceIdentifier(L"example-host", 80, L"", {}), L"routeseek://example-host:80"},
        {RouteseekEndpointAddress::CreateResourceIdentifier(L"example-host", 443, L"c", remotes),
         L"routeseek://example-host:443?certificate=c&remote_certificate=r1"},
        {RouteseekEndpointAddress::CreateResourceIdentifier(L"example-host", 80, L"", {}, cascade),
         L"routeseek://example-host:80?proxy=http://u:p+w@127.0.0.1:3128&proxy=http://proxy.example:8080"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Text(row.built), row.identifier);
        const RouteseekEndpointAddress parsed(row.identifier.substr(12).c_str(), nullptr);
        EXPECT_EQ(Text(parsed.GetResourceIdentifier()), row.identifier);
    }
    RouteseekEndpointAddress parsed(L"example-host:80", nullptr);
    parsed.SetProxyList(cascade);
    EXPECT_EQ(Text(parsed.GetResourceIdentifier()), Text(rows[2].built)) << "a new cascade clears the cached identifier";
    EXPECT_FALSE(parsed.IsHasMultiClientsType());
    EXPECT_FALSE(parsed.IsReadyToRecreateRemoteConnection());
    EXPECT_FALSE(parsed.IsReadyToRecreateLocalConnection());
    EXPECT_EQ(FailureText([] { RouteseekEndpointAddress(L"no-port", nullptr); }), L"Format is invalid");
    const RuleEndpoint endpoint = Destination(L"example-host:80");
    try {
        endpoint.GetCombinedAddress()->OpenForIncomingConnections(endpoint, endpoint.GetCombinedAddress());
        ADD_FAILURE() << "an acceptor was made";
    } catch (const EndpointHasNotMultiClientsTypeException& failure) {
        EXPECT_EQ(std::wstring(failure.GetWhat()), L"Could not create acceptor for routeseek");
    }
}

// The export makes the module's address, and the core binds it to the scheme when it loads the built
// module (in a process of its own: the factory loads modules once per process).
TEST(RouteseekModule, TheExportAndTheCoreMakeTheRelayAddress)
{
    UniquePtr<EndpointAddress> made = CreateEndpointAddress(nullptr, L"127.0.0.1:80?proxy=http://127.0.0.1:3128");
    EXPECT_EQ(Text(made->GetResourceIdentifier()), L"routeseek://127.0.0.1:80?proxy=http://127.0.0.1:3128");
    EXPECT_NE(dynamic_cast<RouteseekEndpointAddress*>(made.Get()), nullptr);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Testing::UseOnlyModuleFolder(Platform::GetExecutableFolder());
            Endpoint endpoint(L"routeseek://127.0.0.1:80", false);
            std::exit(IsCombinedAddressOfType<RouteseekEndpointAddress>(endpoint) ? 3 : 4);
        },
        ::testing::ExitedWithCode(3), "");
}

// A relayed copy is ready for re-creation once its set-up was reported and a relay proxy is left; its
// clone is the next attempt, unreported. Re-creation takes the next proxy, a success is cached.
TEST_F(RouteseekAddress, RelayedCopiesReportTheirSetupAndAreRecreatedThroughTheNextProxy)
{
    service.Script("/proxy/list", {{200, "0\n" + RelayLine(firstRelay.Port()) + RelayLine(secondRelay.Port())}});
    UseDestination(std::wstring(L"127.0.0.1:") + std::to_wstring(target.Port()));
    EXPECT_FALSE(address->IsReadyToRecreateRemoteConnection());
    const SharedPtr<const EndpointAddress> first = Open(address);
    EXPECT_NE(first.Get(), address.Get()) << "connections through a relay belong to a relayed copy";
    EXPECT_EQ(Cascade(first), Ports({firstRelay.Port()}));
    EXPECT_EQ(Text(first->GetResourceIdentifier()),
              L"routeseek://127.0.0.1:" + std::to_wstring(target.Port()) + L"?proxy=http://127.0.0.1:" +
                  std::to_wstring(firstRelay.Port()));
    EXPECT_FALSE(first->IsReadyToRecreateRemoteConnection()) << "not reported yet";

    first->StatConnectionSetupCanceling(L"Failed to open connection 7 through proxy server: Forbidden");
    EXPECT_EQ(log.Count("Failed to open connection 7 through proxy server: Forbidden"), 1u);
    EXPECT_EQ(log.Count("ERROR"), 0u) << "the reason is the module's to log, at Debug";
    EXPECT_TRUE(first->IsReadyToRecreateRemoteConnection());
    EXPECT_TRUE(first->IsReadyToRecreateLocalConnection());
    EXPECT_FALSE(first->Clone()->IsReadyToRecreateRemoteConnection()) << "a clone is the next attempt";
    EXPECT_EQ(Text(first->Clone()->GetResourceIdentifier()), Text(first->GetResourceIdentifier()));

    const SharedPtr<const EndpointAddress> second = Open(first);
    EXPECT_EQ(Cascade(second), Ports({secondRelay.Port()}));
    EXPECT_EQ(Cascade(first), Ports({firstRelay.Port()})) << "the failed copy's cascade stays as it was";
    EXPECT_FALSE(second->IsReadyToRecreateRemoteConnection());
    second->StatConnectionSetupCompleting();
    EXPECT_FALSE(second->IsReadyToRecreateRemoteConnection()) << "no relay proxy left";

    const SharedPtr<const EndpointAddress> third = Open(address);
    EXPECT_EQ(Cascade(third), Ports({secondRelay.Port()}));
    EXPECT_EQ(log.Count("Routeseek restored proxy " + Loopback(secondRelay.Port()) + "."), 1u);
    EXPECT_EQ(Seen("/proxy/list").size(), 1u);
    EXPECT_EQ(Reports(), (std::vector<std::string>{ReportLine("error/work", target.Port(), 0, firstRelay.Port()),
                                                   ReportLine("success", target.Port(), 0, secondRelay.Port())}));

    EXPECT_EQ(Cascade(Open(second)), Ports({secondRelay.Port()}))
        << "a copy with nothing left starts over from the own cascade, not behind its relay";
}

// The relay proxy goes last behind the own cascade; the exchange takes the first own proxy.
TEST_F(RouteseekAddress, RelayProxiesFollowTheOwnCascade)
{
    Http::ScriptedHttpProxy ownFirst;
    const uint16_t ownSecond = Http::RefusingLoopbackPort();
    service.Script("/proxy/list", {{200, "0\n" + RelayLine(firstRelay.Port()) + RelayLine(secondRelay.Port())}});
    UseDestination(std::wstring(L"127.0.0.1:") + std::to_wstring(target.Port()) + L"?" +
                   ProxyParameter(ownFirst.Port(), L"alice:s3cret") + L"&" + ProxyParameter(ownSecond));
    const SharedPtr<const EndpointAddress> first = Open(address);
    EXPECT_EQ(Cascade(first), Ports({ownFirst.Port(), ownSecond, firstRelay.Port()}));
    first->StatConnectionSetupCanceling();
    const SharedPtr<const EndpointAddress> second = Open(first);
    EXPECT_EQ(Cascade(second), Ports({ownFirst.Port(), ownSecond, secondRelay.Port()}));
    EXPECT_EQ(Reports(), std::vector<std::string>{ReportLine("error/work", target.Port(), 2, firstRelay.Port())});
    ASSERT_EQ(Seen("/proxy/list").size(), 1u);
    EXPECT_EQ(Seen("/proxy/list")[0].path, ProxyListPath(target.Port(), 2));
    for (const Http::ScriptedHttpProxy::Seen& seen : ownFirst.Requests())
        EXPECT_EQ(seen.authorization, "Basic YWxpY2U6czNjcmV0") << seen.requestLine;
    EXPECT_EQ(ownFirst.Requests().size(), 2u) << "the request and the report";
}

TEST_F(RouteseekAddress, ARefusingRelayIsReportedAndTheNextOneTried)
{
    const uint16_t refusing = Http::RefusingLoopbackPort();
    service.Script("/proxy/list", {{200, "0\n" + RelayLine(refusing) + RelayLine(secondRelay.Port())}});
    UseDestination(std::wstring(L"127.0.0.1:") + std::to_wstring(target.Port()));
    EXPECT_EQ(Cascade(Open(address)), Ports({secondRelay.Port()}));
    EXPECT_EQ(log.Count("Routeseek tries to make connection through " + Loopback(refusing) + "..."), 1u);
    EXPECT_EQ(log.Count("Routeseek tries to make connection through " + Loopback(secondRelay.Port()) + "..."), 1u);
    EXPECT_EQ(Reports(), std::vector<std::string>{ReportLine("error/connect", target.Port(), 0, refusing)});
}

// Without a usable service or relay, the direct connection is the last resort.
TEST_F(RouteseekAddress, TheDirectConnectionIsTheLastResort)
{
    const uint16_t refusing = Http::RefusingLoopbackPort();
    const uint16_t otherRefusing = Http::RefusingLoopbackPort();
    UseDestination(std::wstring(L"127.0.0.1:") + std::to_wstring(target.Port()));
    service.Script("/proxy/list", {{200, "1 quota exceeded\n"}});
    EXPECT_EQ(Open(address).Get(), address.Get()) << "a direct connection keeps the engine's address";
    EXPECT_EQ(log.Count("Routeseek service could not find network path: quota exceeded"), 1u);
    EXPECT_EQ(log.Count("Routeseek tries direct connection..."), 1u);

    service.Script("/proxy/list", {{200, "0\n" + RelayLine(refusing) + RelayLine(otherRefusing)}});
    UseDestination(std::wstring(L"127.0.0.1:") + std::to_wstring(refusing));
    EXPECT_EQ(FailureText([this] { Open(address); }),
              L"Routeseek service could not find network path, endpoint is unavailable");
    EXPECT_EQ(Reports(), (std::vector<std::string>{ReportLine("error/connect", refusing, 0, refusing),
                                                   ReportLine("error/connect", refusing, 0, otherRefusing)}));

    {
        Http::Listener gone;
        setenv("KORVANE_ROUTESEEK_URL", ("http://127.0.0.1:" + std::to_string(gone.Port())).c_str(), 1);
    }
    EXPECT_EQ(FailureText([this] { Open(address); }).rfind(L"Failed to open connection: ", 0), 0u)
        << "the direct connection's own failure";
    EXPECT_EQ(log.Count("Unable to communicate with the Routeseek service"), 1u + 1u) << "the warning and the debug line";
}

// A cached proxy that fails costs one more question; a cache that another tunnel's success keeps
// refilling is not tried a second time.
TEST_F(RouteseekAddress, TheCachedProxyGetsOneRound)
{
    const uint16_t cachedRefusing = Http::RefusingLoopbackPort();
    const uint16_t listedRefusing = Http::RefusingLoopbackPort();
    const Proxy cached{L"127.0.0.1", cachedRefusing, L"", L""};
    UseDestination(std::wstring(L"127.0.0.1:") + std::to_wstring(target.Port()));
    Exchange().Report(Typed(address), "success", cached, true);
    service.Script("/proxy/list", {{200, "0\n" + RelayLine(listedRefusing) + RelayLine(secondRelay.Port())}});
    EXPECT_EQ(Cascade(Open(address)), Ports({secondRelay.Port()}));
    EXPECT_EQ(Seen("/proxy/list").size(), 1u);
    WaitForReports();
    EXPECT_EQ(Seen("/report/error/connect").size(), 2u);

    Exchange().Report(Typed(address), "success", cached, true);
    std::atomic<bool> isRefilling{true};
    std::thread otherTunnel([&] {
        while (isRefilling) {
            Exchange().Report(Typed(address), "success", cached, true);
            std::this_thread::yield();
        }
    });
    const std::size_t before = log.Count("Routeseek tries to make connection through " + Loopback(cachedRefusing));
    const SharedPtr<const EndpointAddress> opened = Open(address);
    isRefilling = false;
    otherTunnel.join();
    EXPECT_EQ(log.Count("Routeseek tries to make connection through " + Loopback(cachedRefusing)) - before, 1u);
    EXPECT_TRUE(opened.Get() == address.Get() || Cascade(opened) == Ports({secondRelay.Port()}));
}

// Assignment and Swap move the network part and the identifier; each object keeps its relay state.
TEST_F(RouteseekAddress, AssignmentKeepsTheRelayState)
{
    service.Script("/proxy/list", {{200, "0\n" + RelayLine(firstRelay.Port()) + RelayLine(secondRelay.Port())}});
    UseDestination(std::wstring(L"127.0.0.1:") + std::to_wstring(target.Port()));
    UniquePtr<EndpointAddress> relayed = Open(address)->Clone();
    RouteseekEndpointAddress& copy = dynamic_cast<RouteseekEndpointAddress&>(*relayed);
    copy.StatConnectionSetupCanceling();
    ASSERT_TRUE(copy.IsReadyToRecreateRemoteConnection());

    const RouteseekEndpointAddress other(L"other.example:81", nullptr);
    copy = other;
    EXPECT_EQ(Text(copy.GetResourceIdentifier()), L"routeseek://other.example:81");
    EXPECT_TRUE(copy.IsReadyToRecreateRemoteConnection());
    RouteseekEndpointAddress fresh(L"fresh.example:82", nullptr);
    fresh.Swap(copy);
    EXPECT_EQ(Text(copy.GetResourceIdentifier()), L"routeseek://fresh.example:82");
    EXPECT_EQ(Text(fresh.GetResourceIdentifier()), L"routeseek://other.example:81");
    EXPECT_TRUE(copy.IsReadyToRecreateRemoteConnection());
    EXPECT_FALSE(fresh.IsReadyToRecreateRemoteConnection());
}

} // namespace
