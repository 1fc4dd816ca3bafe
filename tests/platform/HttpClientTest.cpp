/*
 * Runs the HTTP client against local listeners: a service with scripted answers, proxies that
 * record what reaches them, and a port where nobody listens. The tests compare the result that
 * Perform returns with what the servers saw. Servers record on their own side, so a test waits for
 * the expected number of exchanges before it reads them by index. Stages tell where a transfer
 * ended, and the numeric codes are libcurl's own.
 */
#include <Korvane/Platform/HttpClient.h>

#include "FakeHttpService.h"
#include "ScopedEnvironment.h"
#include "ScriptedHttpProxy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

using Korvane::Platform::HttpClient;
using Korvane::Platform::HttpLibrary;
using namespace KorvaneTest::Http;

namespace {

typedef HttpClient::Stage Stage;

class HttpClientTest : public ::testing::Test
{
protected:
    static HttpClient::Settings Fast()
    {
        HttpClient::Settings settings;
        settings.userAgent = "Korvane";
        settings.connectTimeoutMs = 2000;
        // Far below the 5000 ms pauses scripted further down, so the timeout cases end quickly and
        // cannot succeed by waiting long enough.
        settings.totalTimeoutMs = 600;
        settings.answerLimit = 1024;
        return settings;
    }

    // The base URL already ends in a slash, so callers pass "found" for what is scripted as
    // "/found".
    HttpClient::Request Get(const std::string& path) const
    {
        HttpClient::Request request;
        request.url = service.BaseUrl() + path;
        request.headers = {"Pragma: no-cache", "Cache-Control: no-cache"};
        return request;
    }

    // Members are built in this order and destroyed in reverse, so the library object is there
    // before the client and outlives it.
    HttpLibrary library;
    FakeHttpService service;
    HttpClient client{Fast()};
};

// A port that refuses: a listener that went away.
uint16_t ClosedPort()
{
    Listener listener;
    return listener.Port();
}

TEST_F(HttpClientTest, SendsTheRequestAsGivenAndDeliversTheBodyOfAnyStatus)
{
    service.Script("/found", {{200, "0\n127.0.0.1:1\n"}});
    service.Script("/missing", {{404, "0\n127.0.0.1:2\n"}});
    // The query is already percent-encoded. The request line checked below shows that %3A is sent
    // on as it is, neither decoded nor encoded again.
    HttpClient::Result result = client.Perform(Get("found?e=a%3Ab&v=1"));
    EXPECT_EQ(result.failedStage, Stage::NONE);
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, "0\n127.0.0.1:1\n");

    // A 404 is a completed exchange and not a failure: the stage stays NONE and the body is
    // delivered just as with 200.
    result = client.Perform(Get("missing"));
    EXPECT_EQ(result.failedStage, Stage::NONE) << result.error;
    EXPECT_EQ(result.status, 404);
    EXPECT_EQ(result.body, "0\n127.0.0.1:2\n");

    // Nothing is scripted for this path; only the completed exchange and what was sent matter
    // here, not the status.
    HttpClient::Request post = Get("report/success");
    post.method = "POST";
    post.headers.push_back("Content-Type: application/x-www-form-urlencoded");
    post.body = "e=host%3A1&p=0";
    EXPECT_EQ(client.Perform(post).failedStage, Stage::NONE);

    // Three requests were performed, so index 2 below is valid only once all of them are recorded.
    ASSERT_TRUE(service.WaitForExchanges(3));
    const std::vector<Exchange> seen = service.Exchanges();
    EXPECT_EQ(seen[0].head.substr(0, seen[0].head.find("\r\n")), "GET /found?e=a%3Ab&v=1 HTTP/1.1");
    EXPECT_EQ(seen[0].headers.at("user-agent"), "Korvane");
    EXPECT_EQ(seen[0].headers.at("pragma"), "no-cache");
    EXPECT_EQ(seen[0].headers.at("cache-control"), "no-cache");
    EXPECT_EQ(seen[0].headers.count("proxy-authorization"), 0u);
    EXPECT_EQ(seen[2].method, "POST");
    EXPECT_EQ(seen[2].path, "/report/success");
    EXPECT_EQ(seen[2].headers.at("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(seen[2].body, "e=host%3A1&p=0");
}

// Each failure names the step and carries libcurl's code and text; the client works again afterwards.
TEST_F(HttpClientTest, FailuresNameTheirStage)
{
    service.Script("/endless", {{200, "", 0, 0, true}});
    // The two timeouts differ in how far the answer got. "silent" holds everything back and ends
    // in TRANSFER, while "slow" has begun to answer before it pauses, so the same code 28 comes
    // with READING.
    service.Script("/silent", {{200, "late", 5000}});
    service.Script("/slow", {{200, "0\nlate", 0, 5000}});
    service.Script("/short", {{200, "0\n", 0, 0, false, true}});
    // In libcurl's numbering, 23 means the receiving side refused data, here because the endless
    // body passes the 1024-byte limit. 28 is a timeout, 18 a body shorter than announced, 7 a
    // refused connection and 1 a scheme that is not supported or not allowed.
    struct Row
    {
        std::string url;
        Stage stage;
        int code;
        std::string error;
    } rows[] = {
        {service.BaseUrl() + "endless", Stage::READING, 23, "Failed writing received data to disk/application"},
        {service.BaseUrl() + "silent", Stage::TRANSFER, 28, "Timeout was reached"},
        {service.BaseUrl() + "slow", Stage::READING, 28, "Timeout was reached"},
        {service.BaseUrl() + "short", Stage::READING, 18, "Transferred a partial file"},
        {"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/", Stage::TRANSFER, 7, "Couldn't connect to server"},
        {"file:///etc/hostname", Stage::TRANSFER, 1, "Unsupported protocol"},
    };
    for (const Row& row : rows) {
        HttpClient::Request request;
        request.url = row.url;
        const HttpClient::Result result = client.Perform(request);
        EXPECT_EQ(result.failedStage, row.stage) << row.url;
        EXPECT_EQ(result.code, row.code) << row.url;
        EXPECT_EQ(result.error, row.error) << row.url;
        // All rows share one client, so a failure that left it unusable would also show in the
        // following rows and in the request after the loop.
        client.Reset();
    }
    service.Script("/again", {{200, "fine"}});
    EXPECT_EQ(client.Perform(Get("again")).body, "fine");
}

// The route is the request's own: a named proxy with exactly its credentials, whatever the environment
// says, and a direct request never goes to the environment's proxy.
TEST_F(HttpClientTest, GoesThroughTheNamedProxyOnlyWithItsOwnCredentials)
{
    ScriptedHttpProxy first;
    ScriptedHttpProxy second;
    ScriptedHttpProxy environment;
    const std::string environmentProxy = "http://127.0.0.1:" + std::to_string(environment.Port());
    // Held by pointer so that the variable can be restored as soon as the last request is done,
    // before the checks. It names a third proxy, which must stay without requests.
    std::unique_ptr<KorvaneTest::ScopedEnvironment> proxyVariable(
        new KorvaneTest::ScopedEnvironment("http_proxy", environmentProxy.c_str()));
    std::unique_ptr<KorvaneTest::ScopedEnvironment> bypassVariable(
        new KorvaneTest::ScopedEnvironment("no_proxy", "127.0.0.1"));

    HttpClient::Request request = Get("proxy/list?p=1");
    request.proxy = "http://127.0.0.1:" + std::to_string(first.Port());
    request.hasProxyUser = true;
    request.proxyUser = "alice";
    request.proxyPassword = "s3cret";
    EXPECT_EQ(client.Perform(request).failedStage, Stage::NONE);
    request.proxy = "http://127.0.0.1:" + std::to_string(second.Port());
    // User and password stay filled in and only the flag changes. The second proxy must see no
    // authorization, so the flag alone decides, and nothing may linger from the transfer before.
    request.hasProxyUser = false;
    EXPECT_EQ(client.Perform(request).failedStage, Stage::NONE);
    request.proxy = "http://127.0.0.1:" + std::to_string(first.Port());
    // With the flag set, an empty user and password still produce a header, because Basic
    // credentials encode the colon between the two even when both are empty.
    request.hasProxyUser = true;
    request.proxyUser = "";
    request.proxyPassword = "";
    EXPECT_EQ(client.Perform(request).failedStage, Stage::NONE);
    // An empty proxy means a direct request. The flag and a user are set nevertheless, and the
    // service must not receive them as a Proxy-Authorization header.
    request.proxy.clear();
    request.hasProxyUser = true;
    request.proxyUser = "alice";
    EXPECT_EQ(client.Perform(request).failedStage, Stage::NONE);
    proxyVariable.reset();
    bypassVariable.reset();

    ASSERT_TRUE(first.WaitForRequests(2));
    ASSERT_TRUE(second.WaitForRequests(1));
    // A proxy is given the absolute URL in the request line, whereas the service itself, asked
    // directly, sees only the path and query.
    const std::string line = "GET " + service.BaseUrl() + "proxy/list?p=1 HTTP/1.1";
    EXPECT_EQ(first.Requests()[0].requestLine, line);
    EXPECT_EQ(first.Requests()[0].authorization, "Basic YWxpY2U6czNjcmV0");
    EXPECT_EQ(first.Requests()[1].authorization, "Basic Og==") << "an empty user is still a user";
    EXPECT_EQ(second.Requests()[0].requestLine, line);
    EXPECT_EQ(second.Requests()[0].authorization, "");
    EXPECT_TRUE(environment.Requests().empty());
    // Three requests arrive through the proxies and one directly. They were performed one after
    // the other, so the direct one has index 3.
    ASSERT_TRUE(service.WaitForExchanges(4));
    EXPECT_EQ(service.Exchanges()[3].target, "/proxy/list?p=1");
    EXPECT_EQ(service.Exchanges()[3].headers.count("proxy-authorization"), 0u);
}

TEST_F(HttpClientTest, StopEndsARunningAndEveryLaterTransfer)
{
    HttpClient::Settings settings = Fast();
    // Both this limit and the 15 s pause lie beyond the 5 s allowed below, so only Stop can end
    // the transfer in time.
    settings.totalTimeoutMs = 20000;
    HttpClient patient(settings);
    service.Script("/held", {{200, "late", 15000}});
    // Perform blocks the test's thread, so Stop has to come from another one. The 200 ms give the
    // transfer time to get under way first.
    std::thread stopper([&patient] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        patient.Stop();
    });
    const auto start = std::chrono::steady_clock::now();
    const HttpClient::Result result = patient.Perform(Get("held"));
    stopper.join();
    // 42 is libcurl's code for a transfer aborted by a callback. It differs from 28, so a timeout
    // cannot pass for a stop.
    EXPECT_EQ(result.code, 42);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(patient.Perform(Get("held")).code, 42);
}

} // namespace
