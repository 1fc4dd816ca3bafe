/*
 * Runs relayed connections over loopback sockets to check the TLS side of the endpoints:
 * handshakes, certificate checks, refusals with their log lines, and data in both directions. The
 * harness opens an acceptor, connects a client to it, opens an outgoing connection to a local
 * listener and wires the two connections into each other. The tests then play the far ends with a
 * plain socket, a TlsPeer or a bare stream. Order matters: the far end's handshake runs after
 * Relay, and set-up is awaited on the secured connection's signal before StartReading lets data
 * pass.
 */
#include "SslContextBuilder.h"
#include "SslSockStream.h"
#include "SslTestSupport.h"
#include "TcpTestSupport.h"

#include "CrossWire.h"
#include "EngineTestSupport.h"

#include <Korvane/Acceptor.h>
#include <Korvane/Mods/Inet/TcpEndpointAddress.h>

#include <gtest/gtest.h>

#include <ace/Message_Block.h>
#include <ace/SSL/SSL_Context.h>

#include <openssl/ssl.h>

#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/time.h>

#include <unistd.h>

using namespace Korvane;
using namespace KorvaneTest;
using Helpers::Crypto::X509Private;
using Helpers::Crypto::X509Shared;

namespace {

// One accepted and one outgoing connection relayed into each other, as a tunnel does.
class SslRelayHarness
{
public:
    // Leaves both connections in set-up without waiting for its end, because a TLS handshake needs
    // the test to play the other side.
    void Relay(const std::wstring& inputIdentifier, const std::wstring& destinationParameters)
    {
        input.reset(new RuleEndpoint(Endpoint(inputIdentifier, true)));
        acceptor = AddressOf(*input)->OpenForIncomingConnections(*input, AddressOf(*input));
        // Port 0 in the identifier lets the system choose, so the real port is read back from the
        // acceptor. The client connects before Accept is called, so Accept finds a connection
        // waiting.
        client = ConnectToLoopback(LocalPort(acceptor->GetIoHandle().handle));
        accepted = acceptor->Accept();
        destination.reset(new RuleEndpoint(Endpoint(L"127.0.0.1:" + std::to_wstring(server.Port()) + destinationParameters, false)));
        outgoing = AddressOf(*destination)->CreateRemoteConnection(*destination, AddressOf(*destination));
        serverSide = server.Accept();
        // The connections are wired before set-up starts, so that the first events already have a
        // signal to go to.
        CrossWire(*accepted, acceptedSignal, *outgoing, outgoingSignal);
        for (Connection* connection : {accepted.Get(), outgoing.Get()})
            connection->StartSetup();
    }

    // Kept apart from Relay so that a test can first see the set-up complete.
    void StartReading()
    {
        for (Connection* connection : {accepted.Get(), outgoing.Get()})
            connection->StartReadRemote();
    }

    RuleEndpoint Endpoint(const std::wstring& identifier, bool isAcceptor)
    {
        return RuleEndpoint(UniquePtr<EndpointAddress>(new Mods::Inet::TcpEndpointAddress(identifier.c_str(), fixture.Server())),
                            isAcceptor);
    }

    // Closes serverSide but not client: a test that keeps a plain client closes it itself. In the
    // table tests Relay is not called on the fixture's own harness, so Release also runs with
    // empty connections.
    ~SslRelayHarness()
    {
        Release(tunnel, *acceptedSignal, *outgoingSignal, accepted, outgoing);
        if (serverSide >= 0)
            ::close(serverSide);
    }

    const SslServerFixture& fixture = SslServerFixture::Get();
    const TestCertificates& certificates = TestCertificates::Get();
    // Declared before the signals, because their initializers take it and members are built in
    // order of declaration.
    FakeTunnel tunnel;
    // Each endpoint is declared before the connection made from it, and so is destroyed after it.
    std::unique_ptr<RuleEndpoint> input;
    UniquePtr<Acceptor> acceptor;
    int client = -1;
    UniquePtr<Connection> accepted;
    LoopbackListener server;
    std::unique_ptr<RuleEndpoint> destination;
    UniquePtr<Connection> outgoing;
    int serverSide = -1;
    SharedPtr<RecordingSignal> acceptedSignal{new RecordingSignal(tunnel)};
    SharedPtr<RecordingSignal> outgoingSignal{new RecordingSignal(tunnel)};
};

// The harness is a separate base so that table tests can also create a fresh one per row.
class SslRelay : public ::testing::Test, public SslRelayHarness
{
};

TEST_F(SslRelay, TlsClientThroughSecuredInputReachesPlainDestination)
{
    Relay(L"127.0.0.1:0?certificate=" + fixture.named + L"&remote_certificate=" + fixture.issued, L"");
    // Presents the certificate the input lists and trusts the one the input presents.
    TlsPeer peer(client, false, &certificates.issuedByAuthority, &certificates.named);
    ASSERT_TRUE(peer.Handshake());
    // A finished client handshake does not yet mean that the input accepted the client's
    // certificate, so the connection's own signal is awaited.
    ASSERT_TRUE(WaitUntil([&] { return acceptedSignal->setupCompleted == 1; }));
    StartReading();
    // A TLS record carries at most 16384 bytes, so these 1048581 bytes need at least 65 records.
    const std::string up = Pattern(1024 * 1024 + 5, 1);
    const std::string down = Pattern(512 * 1024 + 3, 2);
    // Written from a thread, because a write this large can block once the socket buffers are
    // full, until the other end is read.
    std::thread writer([&] { EXPECT_TRUE(peer.Write(up)); });
    EXPECT_EQ(up, ReadExactly(serverSide, up.size()));
    // Joined before the read below, so that one thread at a time uses the peer.
    writer.join();
    WriteAll(serverSide, down);
    EXPECT_EQ(down, peer.Read(down.size()));
}

TEST_F(SslRelay, PlainClientReachesSecuredDestination)
{
    // The roles are turned round: Korvane is the TLS client and the test's peer is the server.
    Relay(L"127.0.0.1:0", L"?certificate=" + fixture.issued + L"&remote_certificate=" + fixture.named);
    TlsPeer peer(serverSide, true, &certificates.named, &certificates.issuedByAuthority);
    // The peer works on this handle from here; -1 keeps the harness destructor from closing it.
    serverSide = -1;
    ASSERT_TRUE(peer.Handshake());
    ASSERT_TRUE(WaitUntil([&] { return outgoingSignal->setupCompleted == 1; }));
    StartReading();
    const std::string up = Pattern(300000, 3);
    WriteAll(client, up);
    EXPECT_EQ(up, peer.Read(up.size()));
    const std::string down = Pattern(200000, 4);
    EXPECT_TRUE(peer.Write(down));
    EXPECT_EQ(down, ReadExactly(client, down.size()));
    ::close(client);
}

TEST_F(SslRelay, AnonymousInputServesAClientThatVerifiesNothing)
{
    Relay(L"127.0.0.1:0?certificate=anonymous", L"");
    // The generated certificate passes at OpenSSL's default security level, which nothing lowers.
    SSL_CTX* defaults = SSL_CTX_new(TLS_method());
    const int defaultLevel = SSL_CTX_get_security_level(defaults);
    SSL_CTX_free(defaults);
    // Level 0 would let almost anything pass, so the comparison below has meaning from level 1 up.
    EXPECT_LE(1, defaultLevel);
    // The cast is valid because Endpoint creates a TcpEndpointAddress for each endpoint.
    const auto& address = static_cast<const Mods::Inet::TcpEndpointAddress&>(*AddressOf(*input));
    EXPECT_EQ(defaultLevel, SSL_CTX_get_security_level(address.GetSslServerContext().context()));
    // Shows no certificate and trusts none. The input lists no remote certificates, so it does not
    // ask for one.
    TlsPeer peer(client, false, nullptr, nullptr);
    ASSERT_TRUE(peer.Handshake());
    ASSERT_TRUE(WaitUntil([&] { return acceptedSignal->setupCompleted == 1; }));
    StartReading();
    EXPECT_TRUE(peer.Write("hello"));
    EXPECT_EQ("hello", ReadExactly(serverSide, 5));
}

struct RefusedCase
{
    const char* name;
    // Null means that the client presents no certificate.
    const X509Private* clientCertificate;
    std::string cause;
};

TEST_F(SslRelay, SecuredInputRefusesMissingAndUnlistedCertificatesWithTheirTexts)
{
    const std::vector<RefusedCase> cases = {
        {"no certificate", nullptr, "access denied, remote certificate does not presented (0)"},
        {"self-signed stranger", &certificates.stranger, "access denied, remote certificate does not allowed (0)"},
        {"listed name, other certificate", &certificates.named, "access denied, remote certificate does not allowed (0)"},
    };
    for (const RefusedCase& test : cases) {
        SCOPED_TRACE(test.name);
        LogCapture log;
        // A fresh relay per row, destroyed before the log capture declared above it.
        SslRelayHarness relay;
        relay.Relay(L"127.0.0.1:0?certificate=" + fixture.named + L"&remote_certificate=" + fixture.issued, L"");
        TlsPeer peer(relay.client, false, test.clientCertificate, nullptr);
        // The result is not checked: under TLS 1.3 a client can finish before the server has
        // judged its certificate.
        peer.Handshake();
        EXPECT_TRUE(relay.acceptedSignal->WaitForClose());
        EXPECT_EQ(0, relay.acceptedSignal->setupCompleted);
        // With instance 7 the first row expects "Failed to create SSL/TLS connection for 7: access
        // denied, remote certificate does not presented (0)".
        const std::string expected =
            "Failed to create SSL/TLS connection for " + std::to_string(relay.accepted->GetInstanceId()) + ": " + test.cause;
        EXPECT_TRUE(log.WaitFor(expected)) << expected;
    }
}

// One secured end of a relay against a TLS peer: a client at a secured input, or a server behind a secured
// destination. Korvane's side names its certificates with "named", "issued", "authority" or "anonymous".
struct MatrixCase
{
    const char* name;
    // Chooses both the TLS role of the peer and the secured side: a server peer stands behind the
    // destination, a client peer in front of the input.
    bool peerIsServer;
    std::string korvaneCertificate;
    std::string korvaneRemote;
    const X509Private* peerCertificate;
    // Null lets the peer accept whatever certificate Korvane presents.
    const X509Shared* peerTrust;
    // The peer closes its socket without a byte: the connection closes without a set-up, whatever the
    // socket reports (an end of data, or a reset when the first flight arrives after the close).
    bool peerIsSilent;
    // Empty: data passes both ways; else the log line, "{id}" standing for the secured connection.
    std::string failure;
};

// Replaces the first "{id}", four characters long: "for {id}: " with instance 12 becomes "for 12:
// ". A text without it, such as the alert lines, comes back unchanged.
std::string WithInstance(std::string text, uint64_t instance)
{
    const std::size_t at = text.find("{id}");
    if (at != std::string::npos)
        text.replace(at, 4, std::to_string(instance));
    return text;
}

TEST_F(SslRelay, MatrixOfPeersAtSecuredInputsAndDestinations)
{
    const X509Private& named = certificates.named;
    const X509Private& issued = certificates.issuedByAuthority;
    const X509Private& stranger = certificates.stranger;
    const std::string refused = "Failed to create SSL/TLS connection for {id}: ";
    // A refusal by Korvane is logged with the connection's id. A refusal by the peer reaches
    // Korvane as a TLS alert and is logged as a receiving error without the id.
    const std::vector<MatrixCase> cases = {
        {"input: client certificate issued by a listed authority", false, "named", "authority", &issued, &named, false, ""},
        {"input: client disconnects without a byte", false, "named", "issued", nullptr, nullptr, true, ""},
        {"destination: server certificate issued by a listed authority", true, "named", "authority", &issued, &named,
         false, ""},
        {"destination: server presents an unlisted certificate", true, "issued", "named", &stranger, nullptr, false,
         refused + "access denied, remote certificate does not allowed (0)"},
        {"destination: server refuses the certificate presented", true, "issued", "named", &named, &stranger, false,
         "Error at SSL data receiving: \"error:0A000418:SSL routines::tlsv1 alert unknown ca (0)\"."},
        {"destination: anonymous client, server requires a certificate", true, "anonymous", "named", &named, &issued,
         false, "Error at SSL data receiving: \"error:0A00045C:SSL routines::tlsv13 alert certificate required (0)\"."},
        {"destination: server disconnects without a byte", true, "issued", "named", nullptr, nullptr, true, ""},
    };
    const std::map<std::string, std::wstring> ids = {
        {"named", fixture.named}, {"issued", fixture.issued}, {"authority", fixture.authority}, {"anonymous", L"anonymous"}};
    for (const MatrixCase& row : cases) {
        SCOPED_TRACE(row.name);
        LogCapture log;
        SslRelayHarness relay;
        const std::wstring secured =
            L"?certificate=" + ids.at(row.korvaneCertificate) + L"&remote_certificate=" + ids.at(row.korvaneRemote);
        // The TLS parameters go to one side; the other stays plain.
        relay.Relay(row.peerIsServer ? L"127.0.0.1:0" : L"127.0.0.1:0" + secured, row.peerIsServer ? secured : L"");
        Connection& securedConnection = row.peerIsServer ? *relay.outgoing : *relay.accepted;
        RecordingSignal& securedSignal = row.peerIsServer ? *relay.outgoingSignal : *relay.acceptedSignal;
        // Copied, because the harness's own handle is set to -1 below.
        const int peerHandle = row.peerIsServer ? relay.serverSide : relay.client;
        // A reference, so that setting it to -1 after the close at the end of the row reaches the
        // harness.
        int& plainHandle = row.peerIsServer ? relay.client : relay.serverSide;
        (row.peerIsServer ? relay.serverSide : relay.client) = -1;
        // A peer whose handshake is never answered gives up instead of hanging the test.
        const timeval timeout{10, 0};
        ::setsockopt(peerHandle, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        std::unique_ptr<TlsPeer> peer;
        // Declared after the peer: a future from std::async waits for its task when destroyed, so
        // the peer used by that task is still alive then, even when an assertion leaves early.
        std::future<bool> handshake;
        if (row.peerIsSilent) {
            ::close(peerHandle);
        } else {
            peer.reset(new TlsPeer(peerHandle, row.peerIsServer, row.peerCertificate, row.peerTrust));
            // Runs beside the test, because the failure branch has to follow the connection while
            // the peer may still be waiting.
            handshake = std::async(std::launch::async, [&peer] { return peer->Handshake(); });
        }
        if (row.peerIsSilent) {
            EXPECT_TRUE(securedSignal.WaitForClose());
            EXPECT_EQ(0, securedSignal.setupCompleted);
        } else if (row.failure.empty()) {
            // After get returns, the peer is used from this thread alone.
            EXPECT_TRUE(handshake.get());
            ASSERT_TRUE(WaitUntil([&] { return securedSignal.setupCompleted == 1; }));
            relay.StartReading();
            // 70000 bytes need at least 5 records and 90000 at least 6, as 4 x 16384 is 65536 and
            // 5 x 16384 is 81920.
            const std::string up = Pattern(70000, 5);
            const std::string down = Pattern(90000, 6);
            if (row.peerIsServer) {
                WriteAll(plainHandle, up);
                EXPECT_EQ(up, peer->Read(up.size()));
                EXPECT_TRUE(peer->Write(down));
                EXPECT_EQ(down, ReadExactly(plainHandle, down.size()));
            } else {
                EXPECT_TRUE(peer->Write(up));
                EXPECT_EQ(up, ReadExactly(plainHandle, up.size()));
                WriteAll(plainHandle, down);
                EXPECT_EQ(down, peer->Read(down.size()));
            }
        } else {
            // A TLS 1.3 client ends its handshake before the server has judged its certificate: the refusal
            // comes as the first record read.
            WaitUntil([&] { return securedSignal.setupCompleted == 1 || securedSignal.closeEvents > 0; });
            // When the peer refuses after Korvane's set-up has completed, its alert is not seen
            // until the connection reads. When Korvane refuses, set-up does not complete and
            // reading is not started.
            if (securedSignal.setupCompleted == 1)
                relay.StartReading();
            EXPECT_TRUE(securedSignal.WaitForClose());
            const std::string expected = WithInstance(row.failure, securedConnection.GetInstanceId());
            EXPECT_TRUE(log.WaitFor(expected)) << expected;
            if (peer) {
                ::shutdown(peerHandle, SHUT_RDWR);
                // The shutdown ends a receive still waiting in the peer, so this does not hang.
                // The outcome is not checked, as it depends on which side refused and when.
                handshake.get();
            }
        }
        // The harness destructor closes serverSide but not client, so a plain client handle is
        // closed here.
        if (row.peerIsServer && plainHandle >= 0) {
            ::close(plainHandle);
            plainHandle = -1;
        }
    }
}

// Drives a client stream over a blocking socket until its handshake has ended; what it wrote last stays
// in the stream's outgoing buffer.
void ConnectOverSocket(Mods::Inet::SslSockStream& stream, int handle)
{
    // The stream works on memory from here on; this function carries the bytes to and from the
    // socket.
    stream.SwitchToOwnBio();
    stream.StartClientHandshake();
    // The check comes before the write, so the flight that ends the handshake is not sent but left
    // for the caller.
    while (!stream.IsHandshakeFinished()) {
        WriteAll(handle, std::string(stream.GetOutgoing().begin(), stream.GetOutgoing().end()));
        stream.ClearOutgoing();
        char buffer[4096];
        const ssize_t size = ::recv(handle, buffer, sizeof(buffer), 0);
        // Zero means that the other end has closed. The assertion leaves this function but not the
        // test that called it.
        ASSERT_GT(size, 0);
        UniqueMessageBlockHolder block(new ACE_Message_Block(static_cast<std::size_t>(size)));
        block.GetAceBlock()->copy(buffer, static_cast<std::size_t>(size));
        stream.ContinueClientHandshake(block);
    }
}

// The client's last handshake flight and its first data leave in one write, while the destination's own
// handshake has not ended: the data waits for it instead of failing the tunnel.
TEST_F(SslRelay, DataBehindTheHandshakeWaitsForTheDestinationsHandshake)
{
    // Both sides are secured, so the input's handshake can end while the destination's is still
    // waiting for its server.
    Relay(L"127.0.0.1:0?certificate=" + fixture.named + L"&remote_certificate=" + fixture.issued,
          L"?certificate=" + fixture.issued + L"&remote_certificate=" + fixture.named);
    // Mirrors the input: trusts the certificate it presents and presents the one it lists.
    const std::shared_ptr<ACE_SSL_Context> context = Mods::Inet::BuildSslContext(
        Mods::Inet::SslSide::CLIENT, &certificates.issuedByAuthority,
        {SharedPtr<const X509Shared>(new X509Shared(certificates.named))});
    Mods::Inet::SslSockStream stream(*context);
    ConnectOverSocket(stream, client);
    const std::string finished(stream.GetOutgoing().begin(), stream.GetOutgoing().end());
    // Small enough for its record to end in the block that ends the handshake.
    const std::string up = Pattern(100, 7);
    UniqueMessageBlockHolder data(new ACE_Message_Block(up.size()));
    data.GetAceBlock()->copy(up.data(), up.size());
    // Encrypts in place, so the block then holds the finished record instead of the plain text.
    stream.Encrypt(data);
    // One write, so that the input can read the end of the handshake and the first record in one
    // block.
    WriteAll(client, finished + std::string(data.GetData(), data.GetUnreadDataSize()));
    // The input is ready here although nothing has answered the destination's handshake yet.
    ASSERT_TRUE(WaitUntil([&] { return acceptedSignal->setupCompleted == 1; }));

    // A receive fails after ten seconds without data, so a missing handshake fails the test
    // instead of hanging it.
    const timeval timeout{10, 0};
    ::setsockopt(serverSide, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    TlsPeer peer(serverSide, true, &certificates.named, &certificates.issuedByAuthority);
    serverSide = -1;
    ASSERT_TRUE(peer.Handshake());
    ASSERT_TRUE(WaitUntil([&] { return outgoingSignal->setupCompleted == 1; }));
    StartReading();
    EXPECT_EQ(up, peer.Read(up.size()));
    // Had the early data failed the tunnel, the accepted side would have reported a close.
    EXPECT_EQ(0, acceptedSignal->closeEvents);
    ::close(client);
}

} // namespace
