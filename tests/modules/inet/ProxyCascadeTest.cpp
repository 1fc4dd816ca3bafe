/*
 * Runs outgoing connections through one or two fake HTTP proxies to a loopback server and checks
 * the CONNECT requests, the relayed bytes, the logged refusals and the TLS handshake inside the
 * tunnel. A test builds an identifier from the proxies' ports, hands it to ProxiedConnection and
 * waits for the set-up before it uses the relay. Bytes written to the free end of the socket pair
 * pass through the far connection and the outgoing one to the server, and answers come back the
 * same way. The last test needs no relay, because its connect already fails.
 */
#include "ExpectedConnectRequest.h"
#include "FakeHttpProxy.h"
#include "SslTestSupport.h"
#include "TcpTestSupport.h"

#include "CrossWire.h"
#include "EngineTestSupport.h"

#include <Korvane/Mods/Inet/TcpEndpointAddress.h>
#include <Korvane/ResourceIdentifierRedaction.h>

#include <ace/INET_Addr.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

using namespace Korvane;
using namespace KorvaneTest;

namespace {

// An outgoing connection through proxies to a loopback destination, relayed the way a tunnel does into a
// socket pair whose free end the test uses.
class ProxiedConnection
{
public:
    ProxiedConnection(FakeTunnel& tunnel, const std::wstring& identifier)
        : ProxiedConnection(tunnel, TcpRuleEndpoint(identifier, false))
    {
    }

    ProxiedConnection(FakeTunnel& tunnel, RuleEndpoint endpoint)
        : destination(std::move(endpoint)),
          outgoing(AddressOf(destination)->CreateRemoteConnection(destination, AddressOf(destination))),
          pair(MakeSocketPair(SOCK_STREAM)),
          far(new TestConnection(pair.first, AddressOf(destination))),
          outgoingSignal(new RecordingSignal(tunnel)),
          farSignal(new RecordingSignal(tunnel)),
          m_tunnel(tunnel)
    {
        // The two connections are wired to each other before either starts, so that neither has an
        // event without a partner to pass it to. The far side is set up and reading first; the
        // outgoing side starts reading in WaitForSetup.
        CrossWire(*outgoing, outgoingSignal, *far, farSignal);
        far->StartSetup();
        far->StartReadRemote();
        outgoing->StartSetup();
        // A lost byte fails the test instead of hanging it.
        const timeval timeout{10, 0};
        ::setsockopt(pair.second, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    }

    ~ProxiedConnection()
    {
        // Both connections and their signals are released while the tunnel, held by reference,
        // still exists. pair.first was handed to the far connection, so only the test's own end is
        // closed here.
        Release(m_tunnel, *outgoingSignal, *farSignal, outgoing, far);
        ::close(pair.second);
    }

    // Waits for the set-up to end; true when it completed. Reading starts then, as a tunnel does.
    bool WaitForSetup()
    {
        // Waiting for either outcome lets a refused set-up return at once instead of running into
        // the wait's limit. After a failure the outgoing side never starts to read.
        WaitUntil([this] { return outgoing->IsSetupCompleted() || outgoing->IsSetupFailed(); });
        if (!outgoing->IsSetupCompleted())
            return false;
        outgoing->StartReadRemote();
        return true;
    }

    // Members are initialised in this order, whatever the constructor's list says. The destination
    // must come before the outgoing connection made from it, and the pair before the far
    // connection that takes its first handle. The signals use the constructor's parameter because
    // m_tunnel is set last.
    RuleEndpoint destination;
    UniquePtr<Connection> outgoing;
    HandlePair pair;
    UniquePtr<TestConnection> far;
    SharedPtr<RecordingSignal> outgoingSignal;
    SharedPtr<RecordingSignal> farSignal;

private:
    FakeTunnel& m_tunnel;
};

std::wstring ProxyItem(uint16_t port, const std::wstring& credentials = std::wstring())
{
    return L"proxy=http://" + credentials + L"127.0.0.1:" + std::to_wstring(port);
}

// GoogleTest builds a new fixture for each test, so the log, the tunnel and the server belong to
// one test. A ProxiedConnection is a local of the test body and is therefore gone before the
// tunnel it refers to.
class ProxyCascade : public ::testing::Test
{
protected:
    std::wstring Identifier(const std::vector<std::wstring>& proxies) const
    {
        std::wstring identifier = L"127.0.0.1:" + std::to_wstring(server.Port());
        // The first proxy follows "?" and later ones "&". Their order is the order of the hops:
        // with two items the first proxy is asked for the second, and the second for the server.
        for (std::size_t index = 0; index < proxies.size(); ++index)
            identifier += (index == 0 ? L"?" : L"&") + proxies[index];
        return identifier;
    }

    // Bytes both ways between the test's end of the tunnel and the destination.
    void ExpectRelayBothWays(ProxiedConnection& connection, int serverSide)
    {
        WriteAll(connection.pair.second, "ping");
        EXPECT_EQ(ReadExactly(serverSide, 4), "ping");
        WriteAll(serverSide, "pong");
        EXPECT_EQ(ReadExactly(connection.pair.second, 4), "pong");
    }

    LogCapture log;
    FakeTunnel tunnel;
    LoopbackListener server;
};

TEST_F(ProxyCascade, OneProxyWithoutUserAsksForTheDestination)
{
    FakeHttpProxy proxy;
    ProxiedConnection connection(tunnel, Identifier({ProxyItem(proxy.Port())}));
    ASSERT_TRUE(connection.WaitForSetup());
    const int serverSide = server.Accept();
    EXPECT_EQ(proxy.Request(), ExpectedConnectRequest(server.Port()));
    ExpectRelayBothWays(connection, serverSide);
    ::close(serverSide);
}

TEST_F(ProxyCascade, EachHopGetsOnlyTheCredentialsOfItsOwnProxy)
{
    FakeHttpProxy first;
    FakeHttpProxy second;
    // The space in the first user name is escaped as %20 here and must be decoded before the
    // Base64 step, as the expected request shows.
    ProxiedConnection connection(tunnel, Identifier({ProxyItem(first.Port(), L"first%20user:s3cret-one@"),
                                                     ProxyItem(second.Port(), L"user:pass@")}));
    ASSERT_TRUE(connection.WaitForSetup());
    const int serverSide = server.Accept();
    // "first user:s3cret-one" and "user:pass"
    EXPECT_EQ(first.Request(), ExpectedConnectRequest(second.Port(), "Zmenk5VlqDHqvdglD3HwBLKhp70w"));
    EXPECT_EQ(second.Request(), ExpectedConnectRequest(server.Port(), "dXNlcjpwYXNz"));
    ExpectRelayBothWays(connection, serverSide);
    ::close(serverSide);
    // Both the plain and the Base64 form are searched for, since Base64 can be turned back into
    // the password. The search is for substrings, so a log line with a word like "password" would
    // fail on "pass" as well.
    for (const std::string& line : log.Lines()) {
        for (const char* secret : {"s3cret-one", "Zmenk5VlqDHqvdglD3HwBLKhp70w", "pass", "dXNlcjpwYXNz"})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
    EXPECT_EQ(Helpers::RedactProxyPasswords(Text(AddressOf(connection.destination)->GetResourceIdentifier()))
                  .find(L"s3cret"),
              std::wstring::npos);
}

TEST_F(ProxyCascade, AnswersThatOpenTheTunnel)
{
    const struct
    {
        const char* name;
        ProxyScript script;
        // Sent by the proxy right behind its answer's empty line, in the same write.
        std::string banner;
    } cases[] = {
        {"version 1.1 in lower case, any reason, headers", {"http/1.1 200 anything goes\r\nVia: x\r\n\r\n"}, ""},
        {"one byte per write", {"HTTP/1.0 200 OK\r\n\r\n", true, true}, ""},
        {"no reason phrase", {"HTTP/1.1 200\r\n\r\n"}, ""},
        {"an empty reason phrase", {"HTTP/1.1 200 \r\n\r\n"}, ""},
        {"destination banner in the same segment", {"HTTP/1.0 200 OK\r\n\r\nSSH-2.0-Fake\r\n"}, "SSH-2.0-Fake\r\n"},
    };
    // Proxy and connection are new for each row but the server is shared, so the row has to accept
    // its own connection before the next one starts.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        FakeHttpProxy proxy(row.script);
        ProxiedConnection connection(tunnel, Identifier({ProxyItem(proxy.Port())}));
        ASSERT_TRUE(connection.WaitForSetup());
        const int serverSide = server.Accept();
        // The banner has to be read off first. Otherwise the relay check would read "SSH-" where
        // it expects "pong".
        if (!row.banner.empty()) {
            EXPECT_EQ(ReadExactly(connection.pair.second, row.banner.size()), row.banner);
        }
        ExpectRelayBothWays(connection, serverSide);
        ::close(serverSide);
    }
}

TEST_F(ProxyCascade, RefusalsCancelTheSetupWithTheirReason)
{
    // The rows cover an error status, a status code with no space behind it, an answer without a
    // status line, and a header of 70000 bytes that never reaches the closing empty line, so the
    // set-up must fail without seeing the end of the headers.
    const struct
    {
        std::string answer;
        std::string reason;
    } cases[] = {
        {"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n\r\n",
         "Proxy Authentication Required (error code: 407)"},
        {"HTTP/1.0 502 Bad Gateway\r\n\r\n", "Bad Gateway (error code: 502)"},
        {"HTTP/1.1 200OK\r\n\r\n", "Failed to parse proxy server HTTP-headers"},
        {"\r\n\r\n", "Failed to get proxy server answer"},
        {"HTTP/1.1 200 OK\r\nX-Padding: " + std::string(70000, 'x'), "Failed to parse proxy server HTTP-headers"},
    };
    for (const auto& row : cases) {
        // Cut to 40 characters, which keeps the 70000-byte row from flooding the trace.
        SCOPED_TRACE(row.answer.substr(0, 40));
        ProxyScript script;
        script.answer = row.answer;
        script.opensTunnel = false;
        FakeHttpProxy proxy(script);
        ProxiedConnection connection(tunnel, Identifier({ProxyItem(proxy.Port())}));
        EXPECT_FALSE(connection.WaitForSetup());
        EXPECT_TRUE(connection.outgoingSignal->WaitForClose());
        // The instance number ties the message to this row's connection. For instance 7 and the
        // 502 row it reads "Failed to open connection 7 through proxy server: Bad Gateway (error
        // code: 502)".
        const std::string expected = "Failed to open connection " +
                                     std::to_string(connection.outgoing->GetInstanceId()) +
                                     " through proxy server: " + row.reason;
        EXPECT_TRUE(log.WaitFor(expected)) << expected;
        EXPECT_EQ(connection.outgoingSignal->blocks, 0);
    }
}

TEST_F(ProxyCascade, ConnectionGoneBeforeTheAnswerWarns)
{
    ProxyScript silent;
    silent.answer.clear();
    silent.opensTunnel = false;
    FakeHttpProxy proxy(silent);
    // Kept outside the block because the connection is destroyed at its closing brace, and the
    // warning that names it is awaited after that.
    uint64_t instance = 0;
    {
        ProxiedConnection connection(tunnel, Identifier({ProxyItem(proxy.Port())}));
        instance = connection.outgoing->GetInstanceId();
        proxy.Request();
    }
    EXPECT_TRUE(log.WaitFor("Proxy server configuration for connection " + std::to_string(instance) +
                            " has not been successfully completed. Please check endpoint proxy server settings."));
}

// Puts a copy of the address on the heap for the endpoint to own, so callers may pass a temporary.
// Building the address separately lets them give it an SSL server or a copied certificate, which a
// plain identifier string has no room for.
RuleEndpoint SecuredEndpoint(const Mods::Inet::TcpEndpointAddress& address)
{
    return RuleEndpoint(UniquePtr<EndpointAddress>(new Mods::Inet::TcpEndpointAddress(address)), false);
}

// The CONNECT exchanges run on the plain socket; the TLS handshake then runs through the tunnel, and the
// destination verifies and is verified as without proxies.
TEST_F(ProxyCascade, SecuredDestinationHandshakesThroughTheCascade)
{
    const SslServerFixture& fixture = SslServerFixture::Get();
    const TestCertificates& certificates = TestCertificates::Get();
    FakeHttpProxy first;
    FakeHttpProxy second;
    const std::wstring identifier = Identifier({ProxyItem(first.Port()), ProxyItem(second.Port())}) +
                                    L"&certificate=" + fixture.issued + L"&remote_certificate=" + fixture.named;
    ProxiedConnection connection(tunnel, SecuredEndpoint(Mods::Inet::TcpEndpointAddress(identifier.c_str(), fixture.Server())));
    TlsPeer peer(server.Accept(), true, &certificates.named, &certificates.issuedByAuthority);
    // The peer has to shake hands before the wait below: the set-up includes the TLS handshake and
    // can't complete until the peer has done its part.
    ASSERT_TRUE(peer.Handshake());
    ASSERT_TRUE(connection.WaitForSetup());
    EXPECT_EQ(first.Request(), ExpectedConnectRequest(second.Port()));
    EXPECT_EQ(second.Request(), ExpectedConnectRequest(server.Port()));
    WriteAll(connection.pair.second, "ping");
    EXPECT_EQ("ping", peer.Read(4));
    EXPECT_TRUE(peer.Write("pong"));
    EXPECT_EQ("pong", ReadExactly(connection.pair.second, 4));
}

// An outgoing connection in the server role (a copied identity) may get the far client's first flight
// in the same read as the proxy's answer: those bytes are the handshake's.
TEST_F(ProxyCascade, BytesBehindTheLastAnswerBelongToTheTlsStream)
{
    const SslServerFixture& fixture = SslServerFixture::Get();
    const TestCertificates& certificates = TestCertificates::Get();
    Mods::Inet::TcpEndpointAddress identity(L"127.0.0.1", 1, fixture.Server());
    identity.SetCertificate(fixture.named.c_str());
    identity.GetSslServerContext();
    const Mods::Inet::TcpEndpointAddress farClient(
        ACE_INET_Addr(443, "127.0.0.1"),
        UniquePtr<Helpers::Crypto::X509Shared>(new Helpers::Crypto::X509Shared(certificates.issuedByAuthority)));
    ProxyScript script;
    script.carriesTargetsFirstBytes = true;
    FakeHttpProxy proxy(script);
    Mods::Inet::TcpEndpointAddress destination(Identifier({ProxyItem(proxy.Port())}).c_str(), fixture.Server());
    destination.CopyCertificate(identity, farClient);
    ProxiedConnection connection(tunnel, SecuredEndpoint(destination));
    TlsPeer peer(server.Accept(), false, &certificates.issuedByAuthority, &certificates.named);
    bool handshaken = false;
    // The handshake gets its own thread because both sides must advance together while this one
    // waits for the set-up. The plain bool is enough, as it is read only after join.
    std::thread handshake([&] { handshaken = peer.Handshake(); });
    // EXPECT and not ASSERT: an early return here would destroy a thread that is still joinable,
    // which ends the whole program.
    EXPECT_TRUE(connection.WaitForSetup());
    handshake.join();
    ASSERT_TRUE(handshaken);
    EXPECT_TRUE(peer.Write("ping"));
    EXPECT_EQ("ping", ReadExactly(connection.pair.second, 4));
    WriteAll(connection.pair.second, "pong");
    EXPECT_EQ("pong", peer.Read(4));
}

TEST(ProxyCascadeOpening, UnreachableFirstProxyFailsTheConnect)
{
    const RuleEndpoint destination =
        TcpRuleEndpoint(L"127.0.0.1:1?proxy=http://127.0.0.1:" + std::to_wstring(UnusedLoopbackPort()), false);
    // The first proxy is connected to while the connection object is being made, so the refusal
    // arrives as an exception from CreateRemoteConnection and not as a failed set-up.
    EXPECT_EQ(FailureText([&] { AddressOf(destination)->CreateRemoteConnection(destination, AddressOf(destination)); }),
              L"Failed to open connection: Connection refused (111)");
}

} // namespace
