#pragma once

#include "EngineTestSupport.h"
#include "FakeHttpService.h"
#include "ScopedEnvironment.h"

#include <Korvane/Mods/Inet/TcpEndpointAddress.h>
#include <Korvane/Mods/Routeseek/ServiceImpl.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace KorvaneTest {

// The module's exchange against a fake relay service of the test's own, with short time-outs, an empty
// cache and every report sent before the next test.
class RouteseekFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    static Korvane::Mods::Routeseek::ServiceImpl& Exchange() { return Korvane::Mods::Routeseek::ServiceImpl::GetInstance(); }
    // Every report queued so far has been sent.
    void WaitForReports() { Exchange().WaitForReportsForTesting(); }
    // The service's requests whose path starts with the prefix.
    std::vector<Http::Exchange> Seen(const std::string& prefix);

    Http::FakeHttpService service;
    LogCapture log;
    // Tests may point it elsewhere; the old state comes back after each test.
    std::unique_ptr<ScopedEnvironment> serviceUrl;
};

// "127.0.0.1:port" and the same URL-encoded as the service sees it.
std::string Loopback(uint16_t port);
std::string EncodedLoopback(uint16_t port);
// "proxy=http://[user:password@]127.0.0.1:port".
std::wstring ProxyParameter(uint16_t port, const std::wstring& login = L"");
std::string ProxyListPath(uint16_t port, std::size_t ownProxies);
// A relay proxy line of the service's answer.
std::string RelayLine(uint16_t port);

} // namespace KorvaneTest
