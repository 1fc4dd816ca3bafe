// The generated client against a raw HTTP peer: what goes on the wire, how answers are read, and how
// failures show.

#include "ProtocolClient.h"
#include "RawHttpPeer.h"
#include "ServiceProtocol.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace KorvaneTest;

namespace {

// Returns what stands between the Body tags, or an empty string when either tag is missing. The 15
// is the length of the opening tag, so the result starts right after it.
std::string Body(const std::string& request)
{
    const std::size_t start = request.find("<SOAP-ENV:Body>");
    const std::size_t end = request.find("</SOAP-ENV:Body>");
    return start == std::string::npos || end == std::string::npos ? "" : request.substr(start + 15, end - start - 15);
}

// Matches a whole header line only: the line break in front keeps it from matching the tail of a
// longer header, and the one behind keeps it from matching a mere beginning. The request line
// itself can't match, as no line break comes before it.
bool HasHeader(const std::string& request, const std::string& line)
{
    return request.find("\r\n" + line + "\r\n") != std::string::npos;
}

} // namespace

TEST(ProtocolClient, RequestsCarryTheMethodHeadersAndBodyOfTheirOperation)
{
    RawHttpPeer peer;
    // The answer has to be in place before the call that reads it, so each call below is preceded
    // by its own SetAnswer.
    peer.SetAnswer(SoapAnswer("<kors:StartResponse><startServerResult>true</startServerResult></kors:StartResponse>"));
    ProtocolClient call(peer.Endpoint());
    bool started = false;
    ASSERT_EQ(call(soap_call_kors__Start, started), SOAP_OK);
    EXPECT_TRUE(started);
    peer.SetAnswer(SoapAnswer("<kors:ServiceState><isStarted>1</isStarted></kors:ServiceState>"));
    kors__ServiceState state;
    ASSERT_EQ(call(soap_call_kors__CheckState, state), SOAP_OK);
    peer.SetAnswer(SoapAnswer("<kors:DeleteRulesResult></kors:DeleteRulesResult>"));
    kors__DeleteRulesResult deleted;
    ASSERT_EQ(call(soap_call_kors__DeleteRules, std::vector<std::wstring>(), deleted), SOAP_OK);
    peer.SetAnswer(SoapAnswer("<kors:ImportSslCertificateX509Response><error></error>"
                              "</kors:ImportSslCertificateX509Response>"));
    // Starts with a text so that the empty string checked below proves the empty error element was
    // read into it.
    std::wstring error = L"unset";
    ASSERT_EQ(call(soap_call_kors__ImportSslCertificateX509, std::vector<unsigned char>{1, 2, 255},
                                                        "", error),
              SOAP_OK);
    EXPECT_EQ(error, L"");

    const std::vector<std::string> requests = peer.GetRequests();
    ASSERT_EQ(requests.size(), 4u);
    for (const std::string& request : requests) {
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix check that doesn't scan the rest of the request.
        EXPECT_EQ(request.rfind("POST / HTTP/1.1\r\n", 0), 0u) << request;
        EXPECT_TRUE(HasHeader(request, "Content-Type: text/xml; charset=utf-8")) << request;
        EXPECT_TRUE(HasHeader(request, "Connection: keep-alive")) << request;
        // The body goes out in one piece, and its elements carry neither type attributes nor an
        // encoding style, so the exact body comparisons below can hold.
        EXPECT_EQ(request.find("chunked"), std::string::npos) << request;
        EXPECT_EQ(request.find("xsi:type"), std::string::npos) << request;
        EXPECT_EQ(request.find("encodingStyle"), std::string::npos) << request;
        EXPECT_NE(request.find("xmlns:kors=\"" + ServiceNamespace() + "\""), std::string::npos) << request;
    }
    EXPECT_TRUE(HasHeader(requests[0], "SOAPAction: \"urn:#start\"")) << requests[0];
    EXPECT_EQ(Body(requests[0]), "<kors:Start></kors:Start>");
    // The action header is sent even for an operation without an action; its value is then an
    // empty quoted string.
    EXPECT_TRUE(HasHeader(requests[1], "SOAPAction: \"\"")) << requests[1];
    // An empty list leaves no trace in the request, whereas an empty string, as with privateKey
    // below, still sends its element.
    EXPECT_EQ(Body(requests[2]), "<kors:DeleteRules></kors:DeleteRules>");
    // Each byte becomes an element of its own in decimal. 255 shows that the bytes are written
    // unsigned.
    EXPECT_EQ(Body(requests[3]), "<kors:ImportSslCertificateX509><certificate>1</certificate><certificate>2"
                                 "</certificate><certificate>255</certificate><privateKey/>"
                                 "</kors:ImportSslCertificateX509>");
    EXPECT_NE(ServiceNamespace().find("/service/2.3.xsd"), std::string::npos);
}

TEST(ProtocolClient, AnswersAreReadByNameWithDefaultsForMissingFields)
{
    // One answer body and the state it must give. The rows cover fields in another order, missing
    // fields that read as zero or false, a repeated field of which the first value counts (5, then
    // 6, gives 5), an unknown element skipped with its children, and the largest unsigned 64-bit
    // number. The last row holds a text that is no boolean and fails the whole call.
    struct Row
    {
        const char* fields;
        int status;
        LONG64 errorTime;
        ULONG64 logSize;
        bool isStarted;
    } rows[] = {
        {"<errorTime>5</errorTime><logSize>7</logSize><isStarted>true</isStarted>", SOAP_OK, 5, 7, true},
        {"<isStarted>1</isStarted><errorTime>5</errorTime>", SOAP_OK, 5, 0, true},
        {"<errorTime>5</errorTime><errorTime>6</errorTime>", SOAP_OK, 5, 0, false},
        {"<unknown><deep>x</deep></unknown><logSize>18446744073709551615</logSize>", SOAP_OK, 0,
         18446744073709551615ULL, false},
        {"", SOAP_OK, 0, 0, false},
        {"<isStarted>yes</isStarted>", SOAP_TYPE, 0, 0, false},
    };
    RawHttpPeer peer;
    ProtocolClient call(peer.Endpoint());
    for (const Row& row : rows) {
        peer.SetAnswer(SoapAnswer(std::string("<kors:ServiceState>") + row.fields + "</kors:ServiceState>"));
        // A fresh state for each row, so a missing field can't pass by keeping the value of the
        // row before.
        kors__ServiceState state;
        EXPECT_EQ(call(soap_call_kors__CheckState, state), row.status)
            << row.fields;
        // After a failed read the fields are not compared; the zeros in that row only fill the
        // struct.
        if (row.status != SOAP_OK)
            continue;
        EXPECT_EQ(state.errorTime, row.errorTime) << row.fields;
        EXPECT_EQ(state.logSize, row.logSize) << row.fields;
        EXPECT_EQ(state.isStarted, row.isStarted) << row.fields;
    }
}

TEST(ProtocolClient, LogLevelsReadByNameOrNumber)
{
    // Pairs the text of the answer with the numeric level expected: the warning level comes out as
    // 2 whether it is sent by name or as "2".
    struct Row
    {
        const char* text;
        int level;
    } rows[] = {{"LOG-LEVEL-DEBUG", 0}, {"LOG-LEVEL-WARN", 2}, {"2", 2}, {"3", 3}};
    RawHttpPeer peer;
    ProtocolClient call(peer.Endpoint());
    for (const Row& row : rows) {
        peer.SetAnswer(SoapAnswer(std::string("<kors:GetLogLevelResponse><getLogLevelResult>") + row.text +
                                  "</getLogLevelResult></kors:GetLogLevelResponse>"));
        kors__LogLevel level = LOG_LEVEL_INFO;
        // An assertion inside the loop ends the whole test at the first row that fails, so the
        // row's text is printed with it.
        ASSERT_EQ(call(soap_call_kors__GetLogLevel, level), SOAP_OK)
            << row.text;
        EXPECT_EQ(static_cast<int>(level), row.level) << row.text;
    }
}

TEST(ProtocolClient, ListsBytesAndAnswerElementNames)
{
    RawHttpPeer peer;
    ProtocolClient call(peer.Endpoint());
    // The second record has a message only, to show what its other fields become.
    peer.SetAnswer(SoapAnswer("<kors:GetLogRecordsResponse>"
                              "<getLogRecordsResult><time>t1</time><level>5</level><message>m1</message>"
                              "</getLogRecordsResult><getLogRecordsResult><message>m2</message></getLogRecordsResult>"
                              "</kors:GetLogRecordsResponse>"));
    kors__GetLogRecordsResponse records;
    ASSERT_EQ(call(soap_call_kors__GetLogRecords, 2, records), SOAP_OK);
    ASSERT_EQ(records.getLogRecordsResult.size(), 2u);
    EXPECT_EQ(records.getLogRecordsResult[0].level, 5u);
    EXPECT_EQ(records.getLogRecordsResult[1].message, "m2");
    // The missing level reads as 0 and is not carried over from the 5 of the record before.
    EXPECT_EQ(records.getLogRecordsResult[1].level, 0u);

    peer.SetAnswer(SoapAnswer("<kors:GetLogRecordsResponse></kors:GetLogRecordsResponse>"));
    // The same response object is used again while it still holds two records, so the empty answer
    // must clear it and not merely add nothing.
    ASSERT_EQ(call(soap_call_kors__GetLogRecords, 2, records), SOAP_OK);
    EXPECT_TRUE(records.getLogRecordsResult.empty());

    // The singular answer element is the one that counts.
    peer.SetAnswer(SoapAnswer("<kors:DeleteSslCertificatesResult></kors:DeleteSslCertificatesResult>"));
    kors__DeleteSslCertificateResult deleted;
    // Only the failure matters here, not which status it has. The body differs from the accepted
    // one below by a single letter in the element name.
    EXPECT_NE(call(soap_call_kors__DeleteSslCertificates, std::vector<std::wstring>{L"a"}, deleted),
              SOAP_OK);
    peer.SetAnswer(SoapAnswer("<kors:DeleteSslCertificateResult></kors:DeleteSslCertificateResult>"));
    EXPECT_EQ(call(soap_call_kors__DeleteSslCertificates, std::vector<std::wstring>{L"a"}, deleted),
              SOAP_OK);
}

TEST(ProtocolClient, FailuresGiveTheirStatusAndDescription)
{
    RawHttpPeer peer;
    ProtocolClient call(peer.Endpoint());
    bool result = false;

    // The fault body decides the status even though HTTP says 500: a Client fault code gives
    // SOAP_CLI_FAULT, a Server one SOAP_SVR_FAULT.
    peer.SetAnswer(SoapAnswer("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Client</faultcode>"
                              "<faultstring>Malformed request: x</faultstring></SOAP-ENV:Fault>",
                              "500 Internal Server Error"));
    EXPECT_EQ(call(soap_call_kors__Stop, result), SOAP_CLI_FAULT);
    // The parts a fault doesn't carry appear as bracketed placeholders. The adapter tests expect
    // the same wording inside the user's messages, so a change here shows there too.
    EXPECT_EQ(call.Fault(),
              "SOAP 1.1 fault: SOAP-ENV:Client [no subcode]\n\"Malformed request: x\"\nDetail: [no detail]\n");

    peer.SetAnswer(SoapAnswer("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>boom"
                              "</faultstring><detail>more</detail></SOAP-ENV:Fault>",
                              "500 Internal Server Error"));
    EXPECT_EQ(call(soap_call_kors__Stop, result), SOAP_SVR_FAULT);
    EXPECT_EQ(call.Fault(),
              "SOAP 1.1 fault: SOAP-ENV:Server [no subcode]\n\"boom\"\nDetail: more\n");

    // Without a SOAP body the HTTP status itself becomes the result of the call.
    peer.SetAnswer("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(call(soap_call_kors__Stop, result), 404);
    // Only the beginning is compared, which leaves the wording after the status open.
    EXPECT_EQ(call.Fault().rfind("Error 404 fault: ", 0), 0u)
        << call.Fault();

    // With nothing at all to read, the call ends as an unexpected end of the stream.
    peer.SetAnswer("");
    EXPECT_EQ(call(soap_call_kors__Stop, result), SOAP_EOF);
}

TEST(ProtocolClient, ARefusedConnectionIsATcpError)
{
    // A port that was bound and released: nothing listens there.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and bind lets the system choose a free one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Writes the chosen port back into the same address, which until now still held 0.
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    // The socket was bound but never listened, and after this the port has no owner, so a
    // connection to it is refused.
    close(probe);
    // The port is kept in network byte order and has to be turned round before it is written as
    // text.
    const std::string endpoint = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
    ProtocolClient call(endpoint);
    bool result = false;
    EXPECT_EQ(call(soap_call_kors__Start, result), SOAP_TCP_ERROR);
    // A connection that fails on the client's side is described in the same form as a fault from
    // the service, with the system's reason as its text.
    EXPECT_EQ(call.Fault(),
              "SOAP 1.1 fault: SOAP-ENV:Server [no subcode]\n\"Connection refused\"\n"
              "Detail: connect failed in tcp_connect()\n");
}
