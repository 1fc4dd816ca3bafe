#include "RouteseekTestSupport.h"
#include "ScopedEnvironment.h"
#include "ScriptedHttpProxy.h"

#include <Korvane/Mods/Routeseek/ServiceException.h>

#include <chrono>
#include <memory>
#include <cstdlib>
#include <thread>

using namespace KorvaneTest;
using Korvane::BasicString;
using Korvane::Mods::Inet::Proxy;
using Korvane::Mods::Inet::ProxyList;
using Korvane::Mods::Inet::TcpEndpointAddress;
using Korvane::Mods::Routeseek::ServiceException;

namespace {

const std::string kNoPath = "Routeseek service could not find network path: ";
const std::string kCheck = ", please check Internet connection and endpoint proxy server settings";
const std::string kUnavailable = kNoPath + "service temporarily unavailable, please try to use it later";
const std::string kOffline = kNoPath + "could not connect to the online service" + kCheck;

TcpEndpointAddress Address(const std::wstring& identifier)
{
    return TcpEndpointAddress(BasicString<wchar_t>(identifier.c_str()), nullptr);
}

std::string Narrow(const wchar_t* text)
{
    return Korvane::ConvertString(text).GetCStr();
}

std::string Describe(const ProxyList& proxies)
{
    std::string text;
    for (const Proxy& proxy : proxies)
        text += (text.empty() ? "" : " ") + Narrow(proxy.host.c_str()) + ":" + std::to_string(proxy.port);
    return text;
}

// The proxies and whether they came from the service, or the exception's text.
std::string Ask(Korvane::Mods::Routeseek::ServiceImpl& exchange, const TcpEndpointAddress& address)
{
    try {
        ProxyList proxies;
        const bool isFromService = exchange.RequestProxies(proxies, address);
        return (isFromService ? "service: " : "cache: ") + Describe(proxies);
    } catch (const ServiceException& failure) {
        return Narrow(failure.GetWhat());
    }
}

Proxy Relay(uint16_t port)
{
    Proxy relay;
    relay.host = L"127.0.0.1";
    relay.port = port;
    return relay;
}

// A cascade that ended with the relay proxy, as a relayed copy holds it.
TcpEndpointAddress Used(const std::wstring& identifier, uint16_t relayPort)
{
    TcpEndpointAddress used = Address(identifier);
    ProxyList cascade = used.GetProxyList();
    cascade.push_back(Relay(relayPort));
    used.SetProxyList(cascade);
    return used;
}

class RouteseekExchange : public RouteseekFixture
{
};

TEST_F(RouteseekExchange, ReadsEachKindOfAnswer)
{
    Http::ScriptedHttpProxy own;
    const std::wstring direct = L"127.0.0.1:8080";
    const std::wstring proxied = direct + L"?" + ProxyParameter(own.Port());
    struct Row
    {
        std::string body;
        bool hasOwnProxy;
        std::string outcome;
        int status = 200;
    } rows[] = {
        {"0\n127.0.0.1:1001\n127.0.0.1:1002\n", false, "service: 127.0.0.1:1001 127.0.0.1:1002"},
        {"0\n127.0.0.1:1001\n", true, "service: 127.0.0.1:1001"},
        {"0\n", false, kUnavailable},
        {"1", false, kNoPath + "unknown error"},
        {"1 quota exceeded\r\n", false, kNoPath + "quota exceeded"},
        {"1 two\x01lines\nhere \x1b[31m", false, kNoPath + "two lines here  [31m"},
        {"", false, kUnavailable},
        {"", true, kOffline},
        {"<html><body>Not here</body></html>", false, kUnavailable},
        {"<html><body>Not here</body></html>", true, kOffline},
        {"0\r\nh:1\r\n", false, kUnavailable},
        {"99999999999", false, kUnavailable},
        {"2", false, kUnavailable},
        {"0\nhost:0\nnoport\nh:70000\n:80\nrelay.example:65535\n", false, "service: relay.example:65535"},
        {"0\nevil\rInjected:80\nbad host:81\n127.0.0.1:82\n", false, "service: 127.0.0.1:82"},
        {"0\n127.0.0.1:1003\n", false, "service: 127.0.0.1:1003", 404},
    };
    for (const Row& row : rows) {
        service.Script("/proxy/list", {{row.status, row.body}});
        EXPECT_EQ(Ask(Exchange(), Address(row.hasOwnProxy ? proxied : direct)), row.outcome) << row.body;
    }
    EXPECT_EQ(log.Count("Routeseek service status code: 0"), 7u);
    EXPECT_EQ(log.Count("Routeseek service status code: 200"), 3u) << "no digits, or too many";
    EXPECT_EQ(log.Count("Routeseek service status code: 201"), 2u);
    EXPECT_EQ(log.Count("Routeseek found proxy relay.example:65535."), 1u);
    EXPECT_EQ(log.Count("Routeseek could not extract proxy from \"h:1\"."), 1u) << "without its carriage return";
    for (const char* line : {"host:0", "noport", "h:70000", ":80"})
        EXPECT_EQ(log.Count("Routeseek could not extract proxy from \"" + std::string(line) + "\"."), 1u) << line;
    EXPECT_EQ(log.Count(kOffline.substr(kNoPath.size())), 2u) << "a warning each time";
}

// The exception crosses threads as itself, and callers that only know connection failures catch it.
TEST_F(RouteseekExchange, TheServiceExceptionClonesItsClassAndText)
{
    service.Script("/proxy/list", {{200, "1 quota exceeded"}});
    ProxyList proxies;
    try {
        Exchange().RequestProxies(proxies, Address(L"127.0.0.1:8080"));
        ADD_FAILURE() << "no exception";
    } catch (const Korvane::ConnectionOpeningException& failure) {
        const Korvane::UniquePtr<Korvane::LocalException> copy = failure.Clone();
        EXPECT_NE(dynamic_cast<const ServiceException*>(copy.Get()), nullptr);
        EXPECT_EQ(Narrow(copy->GetWhat()), kNoPath + "quota exceeded");
    }
}

TEST_F(RouteseekExchange, TransportFailuresGiveTheirTextsAndTheNextExchangeConnectsAgain)
{
    service.Script("/endless/", {{200, "", 0, 0, true}});
    service.Script("/silent/", {{200, "0\n127.0.0.1:1\n", 5000}});
    service.Script("/slow/", {{200, "0\n127.0.0.1:1\n", 0, 5000}});
    uint16_t closedPort = 0;
    {
        Http::Listener gone;
        closedPort = gone.Port();
    }
    struct Row
    {
        std::string base;
        std::string outcome;
    } rows[] = {
        {service.BaseUrl() + "endless", "Could not read Routeseek service response: \"Failed writing received data to "
                                        "disk/application (23)\"" + kCheck},
        {service.BaseUrl() + "silent", "Unable to communicate with the Routeseek service: \"Timeout was reached (28)\"" + kCheck},
        {service.BaseUrl() + "slow", "Could not read Routeseek service response: \"Timeout was reached (28)\"" + kCheck},
        {"http://127.0.0.1:" + std::to_string(closedPort),
         "Unable to communicate with the Routeseek service: \"Couldn't connect to server (7)\"" + kCheck},
        {"file:///etc/", "Unable to communicate with the Routeseek service: \"Unsupported protocol (1)\"" + kCheck},
    };
    for (const Row& row : rows) {
        setenv("KORVANE_ROUTESEEK_URL", row.base.c_str(), 1);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Ask(Exchange(), Address(L"127.0.0.1:8080")), row.outcome) << row.base;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << "the total time-out holds";
        EXPECT_EQ(log.Count(row.outcome), 1u) << "logged as a warning";
    }
    setenv("KORVANE_ROUTESEEK_URL", service.BaseUrl().c_str(), 1);
    service.Script("/proxy/list", {{200, "0\n127.0.0.1:1001\n"}});
    EXPECT_EQ(Ask(Exchange(), Address(L"127.0.0.1:8080")), "service: 127.0.0.1:1001");
}

// The request as the service sees it: no credentials without a proxy, the endpoint form-encoded, UTF-8 for
// codes above 255.
TEST_F(RouteseekExchange, SendsTheEndpointVersionAndOwnProxyCount)
{
    service.Script("/proxy/list", {{200, "0\n127.0.0.1:1001\n"}});
    Ask(Exchange(), Address(L"127.0.0.1:8080"));
    Ask(Exchange(), TcpEndpointAddress(L"h\u00e9 \u4e2d~", 80, nullptr));
    const std::vector<Http::Exchange> seen = Seen("/proxy/list");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, ProxyListPath(8080, 0));
    EXPECT_EQ(seen[0].headers.at("user-agent"), "Korvane");
    EXPECT_EQ(seen[0].headers.at("pragma"), "no-cache");
    EXPECT_EQ(seen[0].headers.at("cache-control"), "no-cache");
    EXPECT_EQ(seen[0].headers.count("proxy-authorization"), 0u);
    EXPECT_EQ(seen[1].target, "/proxy/list?e=h%E9+%E4%B8%AD%7E%3A80&v=2.4.1.1133&p=0");
    EXPECT_EQ(log.Count("Requesting Routeseek service for endpoint 127.0.0.1:8080 (using proxy: no)."), 1u);
}

// Each endpoint's exchanges and reports take its own first proxy with its own credentials, never another
// endpoint's route, also when no_proxy names the loopback address.
TEST_F(RouteseekExchange, EachEndpointGoesThroughItsOwnFirstProxyOnly)
{
    Http::ScriptedHttpProxy alices;
    Http::ScriptedHttpProxy bobs;
    Http::ScriptedHttpProxy secondHop;
    std::unique_ptr<ScopedEnvironment> bypass(new ScopedEnvironment("no_proxy", "127.0.0.1"));
    service.Script("/proxy/list", {{200, "0\n127.0.0.1:1001\n"}});
    const std::wstring alice = L"127.0.0.1:8080?" + ProxyParameter(alices.Port(), L"alice:s3cret") + L"&" +
                               ProxyParameter(secondHop.Port());
    const std::wstring bob = L"127.0.0.1:8081?" + ProxyParameter(bobs.Port(), L"bob:0ther-pass");
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Ask(Exchange(), Address(alice)), "service: 127.0.0.1:1001");
        EXPECT_EQ(Ask(Exchange(), Address(bob)), "service: 127.0.0.1:1001");
    }
    Exchange().Report(Used(alice, 1001), "error/work", Relay(1001), false);
    Exchange().Report(Used(bob, 1001), "error/work", Relay(1001), false);
    WaitForReports();
    bypass.reset();

    ASSERT_TRUE(service.WaitForExchanges(6));
    const std::string base = "http://127.0.0.1:" + std::to_string(service.Port());
    const std::vector<Http::ScriptedHttpProxy::Seen> viaAlice = alices.Requests();
    const std::vector<Http::ScriptedHttpProxy::Seen> viaBob = bobs.Requests();
    ASSERT_EQ(viaAlice.size(), 3u);
    ASSERT_EQ(viaBob.size(), 3u);
    for (std::size_t index = 0; index < 2; ++index) {
        EXPECT_EQ(viaAlice[index].requestLine, "GET " + base + ProxyListPath(8080, 2) + " HTTP/1.1");
        EXPECT_EQ(viaBob[index].requestLine, "GET " + base + ProxyListPath(8081, 1) + " HTTP/1.1");
    }
    EXPECT_EQ(viaAlice[2].requestLine, "POST " + base + "/report/error/work HTTP/1.1");
    EXPECT_EQ(viaBob[2].requestLine, "POST " + base + "/report/error/work HTTP/1.1");
    for (const auto& seen : viaAlice)
        EXPECT_EQ(seen.authorization, "Basic YWxpY2U6czNjcmV0");
    for (const auto& seen : viaBob)
        EXPECT_EQ(seen.authorization, "Basic Ym9iOjB0aGVyLXBhc3M=");
    EXPECT_TRUE(secondHop.Requests().empty());
    EXPECT_EQ(log.Count("(using proxy: " + Loopback(alices.Port()) + ")."), 2u);
    for (const std::string& line : log.Lines()) {
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
        EXPECT_EQ(line.find("YWxpY2U6czNjcmV0"), std::string::npos) << line;
    }
}

TEST_F(RouteseekExchange, ReportsSendTheFormAndKeepTheProxyThatWorked)
{
    const TcpEndpointAddress used = Used(L"127.0.0.1:8080", 3128);
    Exchange().Report(used, "success", Relay(3128), true);
    Exchange().Report(used, "success", Relay(3128), true);
    EXPECT_EQ(Ask(Exchange(), Address(L"127.0.0.1:8080")), "cache: 127.0.0.1:3128");
    EXPECT_EQ(log.Count("Routeseek cached proxy 127.0.0.1:3128."), 1u);
    EXPECT_EQ(log.Count("Routeseek restored proxy 127.0.0.1:3128."), 1u);
    Exchange().Report(used, "error/connect", Relay(3128), false);
    service.Script("/proxy/list", {{200, "0\n127.0.0.1:1001\n"}});
    EXPECT_EQ(Ask(Exchange(), Address(L"127.0.0.1:8080")), "service: 127.0.0.1:1001");
    WaitForReports();

    const std::vector<Http::Exchange> reports = Seen("/report/");
    ASSERT_EQ(reports.size(), 2u) << "a success for the cached proxy sends nothing";
    const std::string body = "e=127.0.0.1%3A8080&v=2.4.1.1133&p=0&h=127.0.0.1%3A3128";
    EXPECT_EQ(reports[0].method, "POST");
    EXPECT_EQ(reports[0].target, "/report/success");
    EXPECT_EQ(reports[0].body, body);
    EXPECT_EQ(reports[0].headers.at("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(reports[0].headers.at("user-agent"), "Korvane");
    EXPECT_EQ(reports[1].target, "/report/error/connect");
    EXPECT_EQ(reports[1].body, body);
    EXPECT_EQ(Seen("/proxy/list").size(), 1u);
}

// Reports leave their caller at once, whatever the service does; a dead service only costs a debug line.
TEST_F(RouteseekExchange, ReportsNeverThrowNorWaitForTheService)
{
    service.Script("/report/", {{200, "", 1000}});
    const TcpEndpointAddress used = Used(L"127.0.0.1:8080", 3128);
    const auto start = std::chrono::steady_clock::now();
    Exchange().Report(used, "error/work", Relay(3128), false);
    Exchange().Report(used, "error/connect", Relay(3128), false);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    WaitForReports();
    EXPECT_EQ(Seen("/report/").size(), 2u);

    {
        Http::Listener gone;
        setenv("KORVANE_ROUTESEEK_URL", ("http://127.0.0.1:" + std::to_string(gone.Port())).c_str(), 1);
    }
    EXPECT_NO_THROW(Exchange().Report(used, "error/work", Relay(3128), false));
    WaitForReports();
    EXPECT_EQ(log.Count("Unable to communicate with the Routeseek service: \"Couldn't connect to server (7)\""), 1u);
}

// A held report keeps the rest queued up to the bound; what does not fit is dropped with a debug line.
TEST_F(RouteseekExchange, TheReportQueueIsBounded)
{
    service.Script("/report/", {{200, "", 500}, {200, ""}});
    const TcpEndpointAddress used = Used(L"127.0.0.1:8080", 3128);
    Exchange().Report(used, "error/work", Relay(3128), false);
    ASSERT_TRUE(service.WaitForExchanges(1));
    for (int index = 0; index < 300; ++index)
        Exchange().Report(used, "error/work", Relay(3128), false);
    WaitForReports();
    EXPECT_EQ(Seen("/report/").size(), 257u);
    EXPECT_EQ(log.Count("Routeseek report queue is full: the report \"error/work\" is dropped."), 44u);
}

// At exit the reporting thread ends a held report at once and drops the queued ones.
TEST_F(RouteseekExchange, ExitStopsAHeldReport)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    service.Script("/report/", {{200, "", 60000}});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EXIT(
        {
            const TcpEndpointAddress used = Used(L"127.0.0.1:8080", 3128);
            Exchange().SetTimeoutsForTesting(2000, 60000);
            for (int index = 0; index < 3; ++index)
                Exchange().Report(used, "error/work", Relay(3128), false);
            service.WaitForExchanges(1);
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

} // namespace
