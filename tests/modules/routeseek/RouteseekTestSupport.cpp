/*
 * Ties the shared exchange to a fake HTTP service for the length of one test and builds the exact
 * strings that tests compare. SetUp and TearDown both clear the cached proxy, because the exchange
 * outlives the fixture and would carry it into the next test.
 */
#include "RouteseekTestSupport.h"


namespace KorvaneTest {

void RouteseekFixture::SetUp()
{
    serviceUrl.reset(new ScopedEnvironment("KORVANE_ROUTESEEK_URL", service.BaseUrl().c_str()));
    Exchange().SetTimeoutsForTesting(2000, 1500);
    Exchange().ForgetCachedProxyForTesting();
}

void RouteseekFixture::TearDown()
{
    // Comes first, so that no queued report is left to be sent after the URL override is gone.
    WaitForReports();
    Exchange().ForgetCachedProxyForTesting();
    serviceUrl.reset();
}

std::vector<Http::Exchange> RouteseekFixture::Seen(const std::string& prefix)
{
    std::vector<Http::Exchange> seen;
    for (const Http::Exchange& exchange : service.Exchanges()) {
        // A path shorter than the prefix compares unequal; an empty prefix keeps every exchange.
        if (exchange.path.compare(0, prefix.size(), prefix) == 0)
            seen.push_back(exchange);
    }
    return seen;
}

std::string Loopback(uint16_t port)
{
    return "127.0.0.1:" + std::to_string(port);
}

std::string EncodedLoopback(uint16_t port)
{
    return "127.0.0.1%3A" + std::to_string(port);
}

std::wstring ProxyParameter(uint16_t port, const std::wstring& login)
{
    return L"proxy=http://" + (login.empty() ? L"" : login + L"@") + L"127.0.0.1:" + std::to_wstring(port);
}

std::string ProxyListPath(uint16_t port, std::size_t ownProxies)
{
    return "/proxy/list?e=" + EncodedLoopback(port) + "&v=2.4.1.1133&p=" + std::to_string(ownProxies);
}

std::string RelayLine(uint16_t port)
{
    return Loopback(port) + "\n";
}

} // namespace KorvaneTest
