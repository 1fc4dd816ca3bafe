#include "ExpectedConnectRequest.h"
#include "LoopbackServers.h"
#include "ServiceProcess.h"
#include "TinyProxy.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace KorvaneTest;

namespace {

// Server-first protocols greet at once: the greeting often shares a segment with the last proxy's answer.
const std::string kBanner = "SSH-2.0-KorvaneTest\r\n";

struct Credentials
{
    // As they stand in a resource identifier: URL-encoded, "%HH" being one character of code 0-255.
    std::string user;
    std::string password;
    // Base64 of "user:password" in UTF-8.
    std::string basic;
};

const Credentials kAlice{"alice", "s3cret", "YWxpY2U6czNjcmV0"};
const Credentials kBob{"bob", "0ther-pass", "Ym9iOjB0aGVyLXBhc3M="};
const Credentials kAliceMistyped{"alice", "wr0ng-pass", "YWxpY2U6d3IwbmctcGFzcw=="};
// "jürgen" and "pässwort".
const Credentials kJuergen{"j%FCrgen", "p%E4sswort", "asO8cmdlbjpww6Rzc3dvcnQ="};

std::string ProxyItem(int port, const Credentials* credentials = nullptr)
{
    const std::string login = credentials == nullptr ? "" : credentials->user + ":" + credentials->password + "@";
    return "proxy=http://" + login + "127.0.0.1:" + std::to_string(port);
}

std::string ProxiedDestination(int port, const std::vector<std::string>& proxies)
{
    std::string identifier = "tcp://127.0.0.1:" + std::to_string(port);
    for (std::size_t index = 0; index < proxies.size(); ++index)
        identifier += (index == 0 ? "?" : "&") + proxies[index];
    return identifier;
}

std::string TcpInput(int port)
{
    return "tcp://127.0.0.1:" + std::to_string(port) + "?adapter=loopback";
}

// A TCP destination that greets with the banner, then echoes.
class BannerServer : public EchoServer
{
public:
    BannerServer() : EchoServer([](int connection) { return WriteAll(connection, kBanner); }) {}
};

// Plays proxy and destination at once: takes a CONNECT request, sends the scripted answer in one write
// and, when the answer opens the tunnel, echoes from then on.
class ScriptedProxy
{
public:
    ScriptedProxy(const std::string& answer, bool opensTunnel)
        : m_answer(answer), m_opensTunnel(opensTunnel), m_server([this](int connection) { return Serve(connection); })
    {
    }

    int Port() const { return m_server.Port(); }

    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

private:
    bool Serve(int connection)
    {
        std::string request;
        char byte;
        while (request.find("\r\n\r\n") == std::string::npos && read(connection, &byte, 1) == 1)
            request += byte;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back(request);
        }
        return WriteAll(connection, m_answer) && m_opensTunnel;
    }

    const std::string m_answer;
    const bool m_opensTunnel;
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
    EchoServer m_server;
};

class ServiceProxyCascade : public ::testing::Test
{
protected:
    void StartService(const std::vector<std::string>& rules)
    {
        const std::string file = temp.Child("rules.xml");
        {
            std::ofstream out(file);
            out << "<?xml version=\"1.0\"?><RuleSet Version=\"2.1\">";
            for (const std::string& rule : rules)
                out << rule;
            out << "</RuleSet>";
        }
        log = temp.Child("out.txt");
        service.reset(new ServiceProcess({"--data-dir", temp.GetPath(), "--rules", file, "--log-level", "debug"}, log));
        ASSERT_TRUE(WaitForText(log, "Server successfully started.")) << ReadFile(log);
    }

    // A client of a rule's input that gives up on a lost byte instead of hanging.
    static int Client(int input)
    {
        const int client = Connect(input);
        const timeval timeout{10, 0};
        setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        return client;
    }

    // The banner first, whole, then 1 MiB there and back.
    static void ExpectBannerThenEcho(int input)
    {
        const int client = Client(input);
        ASSERT_GE(client, 0);
        EXPECT_EQ(ReadExactly(client, kBanner.size()), kBanner);
        std::string payload(1 << 20, '\0');
        for (std::size_t i = 0; i < payload.size(); ++i)
            payload[i] = static_cast<char>(i * 7 + (i >> 12));
        std::thread writer([&] { WriteAll(client, payload); });
        EXPECT_TRUE(ReadExactly(client, payload.size()) == payload);
        writer.join();
        close(client);
    }

    // Whether a log line ends in the set-up's cancel text with the reason (and the log's full stop), within
    // ten seconds.
    bool WaitForCancelText(const std::string& reason) const
    {
        const std::string tail = " through proxy server: " + reason;
        if (!WaitForText(log, tail))
            return false;
        static const std::regex head("Failed to open connection \\d+$");
        std::istringstream lines(ReadFile(log));
        for (std::string line; std::getline(lines, line);) {
            const std::size_t at = line.find(tail);
            if (at != std::string::npos && line.compare(at, std::string::npos, tail + ".") == 0 &&
                std::regex_search(line.substr(0, at), head))
                return true;
        }
        return false;
    }

    struct Refusal
    {
        std::string proxiedDestination;
        std::string reason;
    };

    // One rule a refusal, each failing over to an echo server: a client gets the echo without the banner,
    // and the log has the refusal's cancel text.
    void ExpectFailovers(const std::vector<Refusal>& refusals)
    {
        EchoServer fallback;
        std::vector<std::string> rules;
        std::vector<int> inputs;
        for (const Refusal& refusal : refusals) {
            inputs.push_back(FreePort());
            rules.push_back(Rule("000" + std::to_string(inputs.size()), true, TcpInput(inputs.back()),
                                 {refusal.proxiedDestination, "tcp://127.0.0.1:" + std::to_string(fallback.Port())}));
        }
        ASSERT_NO_FATAL_FAILURE(StartService(rules));
        for (std::size_t index = 0; index < inputs.size(); ++index) {
            SCOPED_TRACE(refusals[index].reason);
            const int client = Client(inputs[index]);
            ASSERT_GE(client, 0);
            WriteAll(client, "ping");
            EXPECT_EQ(ReadExactly(client, 4), "ping") << "the fallback answers, without the banner";
            close(client);
            EXPECT_TRUE(WaitForCancelText(refusals[index].reason)) << ReadFile(log);
        }
    }

    void ExpectNoSecretInTheLog(const std::vector<Credentials>& secrets)
    {
        const std::string content = ReadFile(log);
        for (const Credentials& secret : secrets) {
            EXPECT_EQ(content.find(secret.password), std::string::npos) << secret.password;
            EXPECT_EQ(content.find(secret.basic), std::string::npos) << secret.basic;
        }
    }

    TempFolder temp;
    std::string log;
    std::unique_ptr<ServiceProcess> service;
};

#define SKIP_WITHOUT_TINYPROXY()                                                                                     \
    if (TinyProxy::FindProgram().empty())                                                                            \
    GTEST_SKIP() << "tinyproxy is not installed (scripts/setup installs the Debian package tinyproxy-bin)"

// Real tinyproxies between the service and the destination: one and two hops, with and without Basic
// authentication, and a scripted proxy as the second hop to see the request that went through the first
// tunnel. Each proxy is asked only with its own credentials.
TEST_F(ServiceProxyCascade, ThroughTinyproxyOneAndTwoHops)
{
    SKIP_WITHOUT_TINYPROXY();
    BannerServer destination;
    ScriptedProxy lastHop("HTTP/1.0 200 Connection established\r\n\r\n" + kBanner, true);
    TinyProxy open(temp.Child("open"), {{destination.Port()}, "", ""});
    TinyProxy guarded(temp.Child("guarded"), {{destination.Port()}, kAlice.user, kAlice.password});
    TinyProxy secondOfTwo(temp.Child("second"), {{destination.Port()}, kBob.user, kBob.password});
    TinyProxy firstOfTwo(temp.Child("first"), {{secondOfTwo.Port()}, kAlice.user, kAlice.password});
    TinyProxy beforeScripted(temp.Child("before-scripted"), {{lastHop.Port()}, kAlice.user, kAlice.password});

    const int lastHopTarget = RefusingPort();
    const std::vector<std::string> destinations = {
        ProxiedDestination(destination.Port(), {ProxyItem(open.Port())}),
        ProxiedDestination(destination.Port(), {ProxyItem(guarded.Port(), &kAlice)}),
        ProxiedDestination(destination.Port(),
                           {ProxyItem(firstOfTwo.Port(), &kAlice), ProxyItem(secondOfTwo.Port(), &kBob)}),
        ProxiedDestination(lastHopTarget, {ProxyItem(beforeScripted.Port(), &kAlice), ProxyItem(lastHop.Port(), &kBob)}),
    };
    std::vector<std::string> rules;
    std::vector<int> inputs;
    for (std::size_t index = 0; index < destinations.size(); ++index) {
        inputs.push_back(FreePort());
        rules.push_back(Rule("000" + std::to_string(index + 1), true, TcpInput(inputs.back()), {destinations[index]}));
    }
    ASSERT_NO_FATAL_FAILURE(StartService(rules));

    for (std::size_t index = 0; index < inputs.size(); ++index) {
        SCOPED_TRACE(destinations[index]);
        ExpectBannerThenEcho(inputs[index]);
    }
    const std::string toDestination = "CONNECT 127.0.0.1:" + std::to_string(destination.Port());
    EXPECT_NE(open.Log().find(toDestination), std::string::npos) << open.Log();
    EXPECT_NE(guarded.Log().find(toDestination), std::string::npos) << guarded.Log();
    EXPECT_NE(firstOfTwo.Log().find("CONNECT 127.0.0.1:" + std::to_string(secondOfTwo.Port())), std::string::npos)
        << firstOfTwo.Log();
    EXPECT_NE(secondOfTwo.Log().find(toDestination), std::string::npos) << secondOfTwo.Log();
    EXPECT_EQ(lastHop.Requests(), std::vector<std::string>{ExpectedConnectRequest(lastHopTarget, kBob.basic)});
    ExpectNoSecretInTheLog({kAlice, kBob});
}

// tinyproxy's refusals cancel the set-up with its own reason, and the rule goes on to its next destination.
TEST_F(ServiceProxyCascade, TinyproxyRefusalsFailOverToTheNextDestination)
{
    SKIP_WITHOUT_TINYPROXY();
    BannerServer destination;
    TinyProxy guarded(temp.Child("guarded"), {{destination.Port()}, kAlice.user, kAlice.password});
    TinyProxy otherPortsOnly(temp.Child("other-ports"), {{RefusingPort()}, "", ""});
    const auto through = [&destination](const std::string& proxy) {
        return ProxiedDestination(destination.Port(), {proxy});
    };
    ExpectFailovers({
        {through(ProxyItem(guarded.Port())), "Proxy Authentication Required (error code: 407)"},
        {through(ProxyItem(guarded.Port(), &kAliceMistyped)), "Unauthorized (error code: 401)"},
        {through(ProxyItem(otherPortsOnly.Port())), "Access violation (error code: 403)"},
    });
    ExpectNoSecretInTheLog({kAlice, kAliceMistyped});
}

// The request bytes exactly, without and with credentials (UTF-8 even under the C locale), and a banner
// sent in the same write as the 200 answer arrives whole, also when the destination hangs up right after it.
// A destination name is the proxy's to resolve.
TEST_F(ServiceProxyCascade, ScriptedProxyGetsTheExactRequestAndTheBannerSurvives)
{
    const std::string answer = "HTTP/1.1 200 Connection established\r\nProxy-Agent: scripted\r\n\r\n" + kBanner;
    ScriptedProxy plain(answer, true);
    ScriptedProxy guarded(answer, true);
    ScriptedProxy hangingUp(answer, false);
    ScriptedProxy resolving(answer, true);
    const int target = RefusingPort();
    const int plainInput = FreePort();
    const int guardedInput = FreePort();
    const int hangingUpInput = FreePort();
    const int resolvingInput = FreePort();
    const char* locale = std::getenv("LC_ALL");
    const std::string savedLocale = locale != nullptr ? locale : "";
    setenv("LC_ALL", "C", 1);
    StartService({Rule("0001", true, TcpInput(plainInput), {ProxiedDestination(target, {ProxyItem(plain.Port())})}),
                  Rule("0002", true, TcpInput(guardedInput),
                       {ProxiedDestination(target, {ProxyItem(guarded.Port(), &kJuergen)})}),
                  Rule("0003", true, TcpInput(hangingUpInput),
                       {ProxiedDestination(target, {ProxyItem(hangingUp.Port())})}),
                  Rule("0004", true, TcpInput(resolvingInput),
                       {"tcp://only-the-proxy-knows.invalid:4242?" + ProxyItem(resolving.Port())})});
    locale != nullptr ? setenv("LC_ALL", savedLocale.c_str(), 1) : unsetenv("LC_ALL");
    ASSERT_FALSE(HasFatalFailure());

    ExpectBannerThenEcho(plainInput);
    ExpectBannerThenEcho(guardedInput);
    const int client = Client(hangingUpInput);
    EXPECT_EQ(ReadExactly(client, kBanner.size()), kBanner);
    char byte;
    EXPECT_EQ(read(client, &byte, 1), 0) << "the destination's hang-up closes the tunnel";
    close(client);
    ExpectBannerThenEcho(resolvingInput);
    ASSERT_EQ(resolving.Requests().size(), 1u);
    const std::string requestLine = "CONNECT only-the-proxy-knows.invalid:4242 HTTP/1.0\r\n";
    EXPECT_EQ(resolving.Requests()[0].substr(0, requestLine.size()), requestLine);
    EXPECT_EQ(plain.Requests(), std::vector<std::string>{ExpectedConnectRequest(target)});
    EXPECT_EQ(guarded.Requests(), std::vector<std::string>{ExpectedConnectRequest(target, kJuergen.basic)});
    ExpectNoSecretInTheLog({kJuergen, {"", "p\xC3\xA4sswort", kJuergen.basic}});
}

// A UDP input hands its first datagram to the tunnel at once, while the cascade still runs: it must wait
// for the way to the destination instead of landing in front of the CONNECT request.
TEST_F(ServiceProxyCascade, UdpDatagramWaitsForTheCascade)
{
    ScriptedProxy proxy("HTTP/1.0 200 Connection established\r\n\r\n", true);
    const int target = RefusingPort();
    const int input = FreePort();
    ASSERT_NO_FATAL_FAILURE(StartService({Rule("0001", true, "udp://127.0.0.1:" + std::to_string(input) + "?adapter=loopback",
                                               {ProxiedDestination(target, {ProxyItem(proxy.Port())})})}));
    const int client = socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in address = LoopbackAddress(input);
    connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    const timeval timeout{10, 0};
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    send(client, "first datagram", 14, 0);
    char reply[64];
    const ssize_t size = recv(client, reply, sizeof(reply), 0);
    EXPECT_EQ(std::string(reply, static_cast<std::size_t>(std::max<ssize_t>(size, 0))), "first datagram");
    EXPECT_EQ(proxy.Requests(), std::vector<std::string>{ExpectedConnectRequest(target)});
    close(client);
    // A closed UDP client does not end its tunnel: the service goes first, so the proxy's echo ends.
    service.reset();
}

// Answers tinyproxy never gives: a status code run into its reason and an empty status line. Both fail
// with the parse texts and the rule fails over.
TEST_F(ServiceProxyCascade, MalformedAnswersFailOverWithTheParseTexts)
{
    ScriptedProxy runTogether("HTTP/1.1 200OK\r\n\r\n", false);
    ScriptedProxy emptyLine("\r\n\r\n", false);
    const int target = RefusingPort();
    ExpectFailovers({
        {ProxiedDestination(target, {ProxyItem(runTogether.Port())}), "Failed to parse proxy server HTTP-headers"},
        {ProxiedDestination(target, {ProxyItem(emptyLine.Port())}), "Failed to get proxy server answer"},
    });
}

} // namespace
