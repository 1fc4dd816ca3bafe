// Every operation on the wire, against golden files: the request the generated stubs send (method line,
// Content-Type, SOAPAction, body) and the answer korvane-service gives for a fixed state, with values
// that vary between runs masked. KORVANE_WRITE_GOLDEN=1 rewrites the files; they were checked against the
// protocol's table of elements once, and a difference is a change of the protocol.

#include "LoopbackServers.h"
#include "RawHttpPeer.h"
#include "ServiceControlSupport.h"
#include "ServiceInstance.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <poll.h>
#include <regex>
#include <sys/socket.h>
#include <unistd.h>

using namespace KorvaneTest;

namespace {

std::string GoldenFolder()
{
    return KORVANE_GOLDEN_DIR;
}

// Gives the whole line, name included: "Content-Length: 12" and not "12". The line break in front
// makes the name match only at the start of a line, and case counts. A missing header gives a text
// without a colon, which Exchange relies on.
std::string Header(const std::string& message, const std::string& name)
{
    const std::string::size_type at = message.find("\r\n" + name + ": ");
    if (at == std::string::npos)
        return "(no " + name + ")";
    const std::string::size_type start = at + 2;
    return message.substr(start, message.find("\r\n", start) - start);
}

// Leaves out the envelope around the body, with its namespace declarations. The tags must have
// exactly this prefix and no attributes, or the result is "(no body)".
std::string Body(const std::string& message)
{
    static const std::string kOpen = "<SOAP-ENV:Body>";
    const std::string::size_type start = message.find(kOpen);
    const std::string::size_type end = message.find("</SOAP-ENV:Body>");
    if (start == std::string::npos || end == std::string::npos)
        return "(no body)";
    return message.substr(start + kOpen.size(), end - start - kOpen.size());
}

// Takes only the first line, two headers and the body, so that other headers, which may differ
// between runs, stay out of the golden files.
std::string Describe(const std::string& message)
{
    return message.substr(0, message.find("\r\n")) + "\n" + Header(message, "Content-Type") + "\n" +
           Header(message, "SOAPAction") + "\n" + Body(message) + "\n";
}

// Run-dependent values: times, counts, the machine's own adapters.
std::string Mask(std::string text)
{
    // Only the digits are replaced: "<logSize>42<" becomes "<logSize>#<". A field that is missing
    // or holds something else still shows as a difference.
    for (const char* field : {"errorTime", "warnTime", "logSize", "ruleSetTime"})
        text = std::regex_replace(text, std::regex(std::string("<") + field + ">[0-9]+<"),
                                  std::string("<") + field + ">#<");
    // Keeps the loopback entry and drops the adapters that follow it directly. The short match
    // ".*?" stops at the first closing tag, so the first group holds one adapter.
    text = std::regex_replace(text, std::regex("(<getNetworkAdaptersResult><id>loopback</id>.*?</getNetworkAdaptersResult>)"
                                               "(<getNetworkAdaptersResult>.*?</getNetworkAdaptersResult>)*"),
                              "$1");
    // The pattern needs at least one character, so an empty error stays as it is and can be told
    // from one with a text.
    return std::regex_replace(text, std::regex("<error>[^<]+</error>"), "<error>(a text)</error>");
}

// Sends the recorded bytes as they are and reads until the answer is complete, the service closes
// the connection or nothing comes. In each case it returns what has arrived, and a short answer
// then fails the comparison.
std::string Exchange(uint16_t port, const std::string& request)
{
    const int connection = Connect(port);
    WriteAll(connection, request);
    std::string answer;
    for (;;) {
        pollfd fd = {connection, POLLIN, 0};
        // The 5000 ms are for each wait and start again with every piece received.
        if (poll(&fd, 1, 5000) <= 0)
            break;
        char buffer[65536];
        const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        answer.append(buffer, static_cast<std::size_t>(got));
        const std::string::size_type end = answer.find("\r\n\r\n");
        if (end != std::string::npos) {
            const std::string length = Header(answer, "Content-Length");
            // Without the header the text has no colon, and stoul would throw on it; reading then
            // goes on until the connection closes or falls silent. The 4 is the length of the
            // blank line: with the headers ending at 200 and a length of 50, the answer is
            // complete at 254 bytes.
            if (length.find(':') != std::string::npos &&
                answer.size() >= end + 4 + std::stoul(length.substr(length.find(':') + 1)))
                break;
        }
    }
    close(connection);
    return answer;
}

} // namespace

// Each operation runs twice: first the generated client calls a recording peer, then the recorded
// request goes to the real service. One service answers them all, so the order of the table is
// part of the golden files: Start comes early and Stop last.
TEST(ServiceControlWire, EveryOperationMatchesItsGoldenFile)
{
    using Call = std::function<void(ProtocolClient&)>;
    // These only give the stubs somewhere to put results; neither they nor the status of the calls
    // are checked.
    bool flag = false;
    std::string text;
    std::wstring error;
    kors__LogLevel level = LOG_LEVEL_INFO;
    kors__ServiceState state;
    kors__UpnpStatus upnp;
    kors__SslCertificateInfo info;
    const std::vector<std::wstring> unknown{L"00000000-0000-0000-0000-000000000000"};
    const std::vector<std::pair<const char*, Call>> operations = {
        {"IsStarted", [&](ProtocolClient& c) { c(soap_call_kors__IsStarted, flag); }},
        {"Start", [&](ProtocolClient& c) { c(soap_call_kors__Start, flag); }},
        {"GetRuleSet", [&](ProtocolClient& c) { c(soap_call_kors__GetRuleSet, text); }},
        {"CheckState", [&](ProtocolClient& c) { c(soap_call_kors__CheckState, state); }},
        {"UpdateRules",
         [&](ProtocolClient& c) {
             kors__UpdateRulesResult r;
             // An empty rule set is accepted and changes nothing, so the later answers do not
             // depend on it.
             c(soap_call_kors__UpdateRules, Wide(RuleSetXml("")), r);
         }},
        {"EnableRules",
         [&](ProtocolClient& c) {
             kors__EnableRulesResult r;
             c(soap_call_kors__EnableRules, unknown, r);
         }},
        {"DisableRules",
         [&](ProtocolClient& c) {
             kors__DisableRulesResult r;
             c(soap_call_kors__DisableRules, unknown, r);
         }},
        {"DeleteRules",
         [&](ProtocolClient& c) {
             kors__DeleteRulesResult r;
             c(soap_call_kors__DeleteRules, std::vector<std::wstring>(), r);
         }},
        {"GetLogRecords",
         [&](ProtocolClient& c) {
             kors__GetLogRecordsResponse r;
             c(soap_call_kors__GetLogRecords, 0u, r);
         }},
        {"SetLogLevel",
         [&](ProtocolClient& c) {
             kors__SetLogLevelResult r;
             c(soap_call_kors__SetLogLevel, LOG_LEVEL_INFO, r);
         }},
        {"GetLogLevel", [&](ProtocolClient& c) { c(soap_call_kors__GetLogLevel, level); }},
        {"Migrate", [&](ProtocolClient& c) { c(soap_call_kors__Migrate, flag); }},
        {"GetNetworkAdapters",
         [&](ProtocolClient& c) {
             kors__GetNetworkAdaptersResponse r;
             c(soap_call_kors__GetNetworkAdapters, r);
         }},
        {"GetUpnpStatus", [&](ProtocolClient& c) { c(soap_call_kors__GetUpnpStatus, upnp); }},
        {"GetSslCertificates",
         [&](ProtocolClient& c) {
             kors__GetSslCertificatesResponse r;
             c(soap_call_kors__GetSslCertificates, r);
         }},
        {"GetSslCertificate", [&](ProtocolClient& c) { c(soap_call_kors__GetSslCertificate, unknown[0], info); }},
        {"DeleteSslCertificates",
         [&](ProtocolClient& c) {
             kors__DeleteSslCertificateResult r;
             c(soap_call_kors__DeleteSslCertificates, unknown, r);
         }},
        {"ImportSslCertificateX509",
         [&](ProtocolClient& c) {
             c(soap_call_kors__ImportSslCertificateX509, std::vector<unsigned char>{48, 0}, std::string(""), error);
         }},
        {"ImportSslCertificatePkcs12",
         [&](ProtocolClient& c) {
             c(soap_call_kors__ImportSslCertificatePkcs12, std::vector<unsigned char>{48}, std::string("pw"), error);
         }},
        {"Stop", [&](ProtocolClient& c) { c(soap_call_kors__Stop, flag); }},
    };
    // Catches an operation dropped from the table; a new one has to raise the number.
    ASSERT_EQ(operations.size(), 20u);

    ServiceInstance service;
    // Only the presence of the variable counts: set to 0, it still rewrites the files.
    const bool write = std::getenv("KORVANE_WRITE_GOLDEN") != nullptr;
    for (const auto& operation : operations) {
        // A new peer for each operation, so that its list holds this one request and nothing from
        // the call before.
        RawHttpPeer peer;
        {
            ProtocolClient recorder(peer.Endpoint(), 5);
            operation.second(recorder);
        }
        const std::vector<std::string> requests = peer.GetRequests();
        ASSERT_EQ(requests.size(), 1u) << operation.first;
        // Checked here because the namespace is declared outside the part that Body keeps, so the
        // golden files would not show a change.
        EXPECT_NE(requests[0].find("xmlns:kors=\"" + ServiceNamespace() + "\""), std::string::npos);
        const std::string answer = Exchange(service.Port(), requests[0]);
        // Only the answer is masked: the arguments are fixed, so the request must match to the
        // letter.
        const std::string actual =
            "--- request\n" + Describe(requests[0]) + "--- answer\n" + Mask(Describe(answer));
        const std::string file = GoldenFolder() + "/" + operation.first + ".txt";
        // The temporary stream is closed at the end of this statement, so the comparison below
        // already reads the new file.
        if (write)
            std::ofstream(file, std::ios::binary) << actual;
        EXPECT_EQ(actual, ReadIfPresent(file)) << operation.first;
    }
}
