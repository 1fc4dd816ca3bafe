// Bad input on the control endpoint, as raw bytes: every case is answered or closed within the limits,
// and afterwards the service answers and the rule-set file is unchanged.

#include "LoopbackServers.h"
#include "RawHttpPeer.h"
#include "ServiceControlSupport.h"
#include "ServiceInstance.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace KorvaneTest;
using Clock = std::chrono::steady_clock;

namespace {

// One number sets the service's limit and also scales the test's waits, so the two stay in step
// when it is changed.
const int kLimitMs = 1500;

// The service with short time limits, through the one test knob.
class ShortLimits
{
public:
    // The service reads its environment from its start, so this object has to be created before
    // the ServiceInstance.
    ShortLimits() { setenv("KORVANE_TEST_CONTROL_TIME_LIMIT_MS", std::to_string(kLimitMs).c_str(), 1); }
    ~ShortLimits() { unsetenv("KORVANE_TEST_CONTROL_TIME_LIMIT_MS"); }
};

// The namespace can be replaced so that a well-formed envelope can carry one the service does not
// know.
std::string Envelope(const std::string& body, const std::string& ns = ServiceNamespace())
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SOAP-ENV:Envelope "
           "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:kors=\"" +
           ns + "\"><SOAP-ENV:Body>" + body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// The length is taken from the body, so the framing is right even when the XML is not, and the
// service judges the body itself. An empty body is sent with length 0.
std::string Post(const std::string& body)
{
    return "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// What came back until the peer closed or went quiet for the time.
std::string Receive(int connection, std::chrono::milliseconds quiet)
{
    std::string answer;
    // Polling before each recv keeps the blocking socket from hanging. The time counts from the
    // last bytes received, not from the start of the call.
    for (;;) {
        pollfd fd = {connection, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(quiet.count())) <= 0)
            return answer;
        char buffer[65536];
        const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0)
            return answer;
        answer.append(buffer, static_cast<std::size_t>(got));
    }
}

// Looks without waiting. Readable with nothing to read means the peer closed, and a recv error
// means a reset. If answer bytes are waiting, one is consumed and the connection counts as open,
// so repeated calls get through an answer to the close behind it.
bool IsClosed(int connection)
{
    pollfd fd = {connection, POLLIN, 0};
    char byte;
    return poll(&fd, 1, 0) == 1 && recv(connection, &byte, 1, MSG_DONTWAIT) <= 0;
}

// Uses a fresh client, so it shows that new connections are served and not just that an old one
// survived. The file is compared byte for byte.
void ExpectServing(ServiceInstance& service, const std::string& rulesBefore, const char* after)
{
    ProtocolClient call(service.Endpoint());
    kors__ServiceState state;
    EXPECT_EQ(call(soap_call_kors__CheckState, state), SOAP_OK) << after << ": " << call.Fault();
    EXPECT_EQ(ReadIfPresent(service.RulesFile()), rulesBefore) << after;
}

} // namespace

TEST(ServiceControlInput, BadRequestsAreAnsweredAndChangeNothing)
{
    ShortLimits limits;
    ServiceInstance service;
    {
        // In a block of its own so that this client is gone before the raw connections begin.
        ProtocolClient call(service.Endpoint());
        Update(call, Rule("0001", false, "tcp://127.0.0.1:1?adapter=loopback", {"tcp://127.0.0.1:2"}));
    }
    // The service now has a rule to lose, so a request that emptied or rewrote the file would be
    // noticed after the row that did it.
    const std::string rules = ReadFile(service.RulesFile());
    // The entity would pull a local file into the body. The rows below check that the answer does
    // not hold "root:", which that file's content would bring.
    const std::string doctype = "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
                                "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                                "<SOAP-ENV:Body>&e;</SOAP-ENV:Body></SOAP-ENV:Envelope>";
    // The numbers lie just outside what fits: 256 is one more than a byte holds, and 33554433 is
    // 32 MiB plus one byte. That last row sends no body at all, so it must be refused on the
    // header alone.
    struct Row
    {
        const char* name;
        std::string request;
        std::string status;   // the answer's status line starts so
        std::string text;     // and the answer holds this
    } rows[] = {
        {"not XML", Post("hello"), "HTTP/1.1 500", "Malformed request: "},
        {"a truncated envelope", Post(Envelope("<kors:CheckState>").substr(0, 150)), "HTTP/1.1 500",
         "Malformed request: "},
        {"mismatched tags", Post(Envelope("<kors:CheckState></kors:Start>")), "HTTP/1.1 500", "Malformed request: "},
        {"an undefined entity", Post(Envelope("<kors:GetRuleSet>&nowhere;</kors:GetRuleSet>")), "HTTP/1.1 500",
         "Malformed request: "},
        {"a DOCTYPE with an external entity", Post(doctype), "HTTP/1.1 500",
         "Malformed request: a DOCTYPE is not allowed"},
        {"a wrong namespace", Post(Envelope("<kors:CheckState/>", "http://elsewhere.example/service/2.3.xsd")),
         "HTTP/1.1 500", "<faultcode>SOAP-ENV:Client</faultcode>"},
        {"an unknown operation", Post(Envelope("<kors:Frobnicate/>")), "HTTP/1.1 500",
         "<faultcode>SOAP-ENV:Client</faultcode>"},
        {"-1 for an unsignedInt", Post(Envelope("<kors:GetLogRecords><recordsNumber>-1</recordsNumber></kors:GetLogRecords>")),
         "HTTP/1.1 500", "Validation constraint violation"},
        {"7 for the log level", Post(Envelope("<kors:SetLogLevel><logLevel>7</logLevel></kors:SetLogLevel>")),
         "HTTP/1.1 500", "<faultcode>SOAP-ENV:Client</faultcode>"},
        {"256 for a byte",
         Post(Envelope("<kors:ImportSslCertificateX509><certificate>256</certificate><privateKey/>"
                       "</kors:ImportSslCertificateX509>")),
         "HTTP/1.1 500", "Validation constraint violation"},
        {"an empty body", Post(""), "HTTP/1.1 500", "Malformed request: the body is empty"},
        {"GET", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "HTTP/1.1 405", "<SOAP-ENV:Fault>"},
        {"a declared length over the limit",
         "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 33554433\r\n\r\n", "HTTP/1.1 500",
         "Request too large"},
        {"a broken chunk size", "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
         "HTTP/1.1 500", "Malformed request: bad HTTP framing"},
    };
    for (const Row& row : rows) {
        // Each row has its own connection, so the broken framing of one cannot run into the next.
        const int connection = Connect(service.Port());
        ASSERT_GE(connection, 0) << row.name;
        const auto start = Clock::now();
        ASSERT_TRUE(WriteAll(connection, row.request)) << row.name;
        // Without a close by the service this would return only after 4500 ms of quiet. The bound
        // of 3000 ms below therefore also shows that the service closes the connection after its
        // answer.
        const std::string answer = Receive(connection, std::chrono::milliseconds(3 * kLimitMs));
        close(connection);
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2 * kLimitMs)) << row.name;
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(answer.rfind(row.status, 0), 0u) << row.name << ": " << answer;
        EXPECT_NE(answer.find(row.text), std::string::npos) << row.name << ": " << answer;
        EXPECT_EQ(answer.find("root:"), std::string::npos) << row.name;
        ExpectServing(service, rules, row.name);
    }
}

TEST(ServiceControlInput, SlowSilentAndGreedyClientsAreCutOff)
{
    ShortLimits limits;
    ServiceInstance service;
    // No rule was saved yet, so the file may not exist; whatever is there now is what must remain.
    const std::string rules = ReadIfPresent(service.RulesFile());

    // A request trickled a byte at a time is closed once its time is up.
    {
        const int connection = Connect(service.Port());
        const std::string request = Post(Envelope("<kors:CheckState/>"));
        const auto start = Clock::now();
        bool closed = false;
        // At 100 ms a byte, about 15 bytes fit into the 1500 ms limit, while the whole request
        // would take many seconds. The close must come although bytes keep arriving, so the limit
        // is for the request and not for the pause between bytes.
        for (std::size_t i = 0; i < request.size() && !closed; ++i) {
            // A write can still succeed after the peer has closed, so the connection is also
            // checked for its end.
            closed = !WriteAll(connection, request.substr(i, 1)) || IsClosed(connection);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_TRUE(closed);
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kLimitMs + 1000));
        close(connection);
        ExpectServing(service, rules, "trickle");
    }

    // A chunked body over the limit is refused while it arrives.
    {
        const int connection = Connect(service.Port());
        ASSERT_TRUE(WriteAll(connection, "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"));
        // The size line is hexadecimal: 100000 is 1 MiB. Forty chunks offer 40 MiB with no total
        // announced, so the service has to count what arrives. The loop stops early once writing
        // fails.
        const std::string chunk = "100000\r\n" + std::string(0x100000, 'a') + "\r\n";
        for (int i = 0; i < 40 && WriteAll(connection, chunk); ++i) {
        }
        const std::string answer = Receive(connection, std::chrono::milliseconds(3 * kLimitMs));
        EXPECT_NE(answer.find("Request too large"), std::string::npos) << answer.substr(0, 300);
        close(connection);
        ExpectServing(service, rules, "chunked");
    }

    // 100 idle connections, then a real client: the idle ones give way.
    {
        // More connections than the 64 the service takes at once, so the new client is answered
        // only if idle ones are dropped.
        std::vector<int> idle;
        for (int i = 0; i < 100; ++i)
            idle.push_back(Connect(service.Port()));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ExpectServing(service, rules, "100 idle");
        for (const int connection : idle)
            close(connection);
    }

    // All 64 mid-request: the next one is told so.
    {
        std::vector<int> busy;
        for (int i = 0; i < 64; ++i) {
            busy.push_back(Connect(service.Port()));
            // A started header makes the connection busy, which is the difference from the idle
            // ones above: these may not be dropped for a newcomer.
            WriteAll(busy.back(), "POST / HTTP/1.1\r\n");
        }
        // Long enough for the service to take them in, yet well below the 1500 ms after which the
        // unfinished requests would time out and free their places.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const int late = Connect(service.Port());
        WriteAll(late, Post(Envelope("<kors:CheckState/>")));
        const std::string answer = Receive(late, std::chrono::milliseconds(kLimitMs));
        EXPECT_EQ(answer.rfind("HTTP/1.1 503", 0), 0u) << answer;
        EXPECT_NE(answer.find("Too many connections"), std::string::npos) << answer;
        close(late);
        for (const int connection : busy)
            close(connection);
        // Gives the service time to notice the closed connections before the next client needs a
        // place.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ExpectServing(service, rules, "64 busy");
    }

    // A client that never reads its answers is dropped once an answer cannot be written in time.
    {
        const int connection = Connect(service.Port());
        // A small receive buffer fills quickly, so the service's writes to this client stall
        // sooner.
        int size = 4096;
        setsockopt(connection, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        const std::string request = Post(Envelope("<kors:GetLogRecords><recordsNumber>10000</recordsNumber>"
                                                  "</kors:GetLogRecords>"));
        // The requests are sent back to back without reading, so that unread answers pile up on
        // the connection.
        std::string many;
        for (int i = 0; i < 400; ++i)
            many += request;
        // Writing may block as well once the service stops reading, so it runs on a thread and the
        // test can go on.
        std::thread writer([&] { WriteAll(connection, many); });
        // Three times the limit, so the stalled answer must have run out of time before the
        // service is checked.
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * kLimitMs));
        ExpectServing(service, rules, "never reads");
        // Wakes the writer if it is still blocked. The descriptor is closed only after the join,
        // because its number could otherwise be reused while the thread still writes to it.
        shutdown(connection, SHUT_RDWR);
        writer.join();
        close(connection);
    }
    // After all these clients the service must still stop in order with status 0.
    EXPECT_EQ(service.Stop(), 0) << service.Output();
}
