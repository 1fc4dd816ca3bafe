/*
 * Opens upnp_tcp and upnp_udp inputs through the server and sends real loopback traffic through
 * them. Each test starts a rule from InputRule, learns from the fake router which local port the
 * external one leads to, and connects there itself, playing the router's part in forwarding. A
 * small OpenSSL client covers the secured input. The server and the engine timings are shared by
 * the process, so the fixture stops the server, waits for the mappings to go and resets the
 * timings before the next test.
 */
#include "EngineTestSupport.h"
#include "LoopbackEcho.h"
#include "UdpTestSupport.h"
#include "UpnpTestSupport.h"

#include "engine/EngineTimings.h"

#include <Korvane/Endpoint.h>
#include <Korvane/RuleSet.h>
#include <Korvane/Server.h>
#include <Korvane/SslCertificatesStorage.h>

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace KorvaneTest {
namespace {

using namespace Korvane;

const unsigned char kKey[] = {1};

Singletons::ServerPolicy& Server()
{
    return Singletons::ServerHolder::GetInstance();
}

TunnelRule InputRule(const wchar_t* uuid, const std::wstring& input, const std::wstring& destination)
{
    TunnelRule rule{BasicString<wchar_t>(uuid)};
    rule.GetInputs().Append(RuleEndpoint(BasicString<wchar_t>(input.c_str()), true));
    rule.GetDestinations().Append(RuleEndpoint(BasicString<wchar_t>(destination.c_str()), false));
    return rule;
}

RuleSet Rules(std::initializer_list<TunnelRule> tunnels)
{
    RuleSet rules;
    for (const TunnelRule& rule : tunnels)
        rules.GetTunnels().Append(rule);
    return rules;
}

// A TLS client on a connected socket that verifies nothing: the input's certificate is generated.
class TlsClient
{
public:
    // The context is declared before the session, and members are initialised in that order, so it
    // exists when SSL_new needs it.
    explicit TlsClient(int handle) : m_context(SSL_CTX_new(TLS_client_method())), m_ssl(SSL_new(m_context))
    {
        // The handle stays with the caller: SSL_free does not close a descriptor set this way, so
        // the test closes the socket itself.
        SSL_set_fd(m_ssl, handle);
    }
    ~TlsClient()
    {
        SSL_free(m_ssl);
        SSL_CTX_free(m_context);
    }
    bool Handshake() { return SSL_connect(m_ssl) == 1; }
    std::string RoundTrip(const std::string& text)
    {
        // A failed or short write yields an empty answer, which no caller mistakes for an echo of
        // its text.
        if (SSL_write(m_ssl, text.data(), static_cast<int>(text.size())) != static_cast<int>(text.size()))
            return "";
        std::string answer(text.size(), '\0');
        std::size_t read = 0;
        // One read may return just part of the answer, so reading goes on until as many bytes came
        // back as were sent. If the peer closes after 5 of 13 bytes, the loop ends and the result
        // is cut to those 5.
        while (read < answer.size()) {
            const int count = SSL_read(m_ssl, &answer[read], static_cast<int>(answer.size() - read));
            if (count <= 0)
                break;
            read += static_cast<std::size_t>(count);
        }
        answer.resize(read);
        return answer;
    }

private:
    SSL_CTX* m_context;
    SSL* m_ssl;
};

class UpnpInput : public ::testing::Test
{
protected:
    UpnpInput() { GetEngineTimings().passDeadline = std::chrono::milliseconds(100); }
    ~UpnpInput() override
    {
        // Stopping comes first because closing the inputs sets off the deletions awaited below.
        // The router is a member and so outlives this body.
        if (Server().IsStarted())
            Server().Stop();
        // Deletions run on the module's own thread: the next test must not see them.
        WaitUntil([this] { return router.igd.GetMappings().empty(); });
        GetEngineTimings() = EngineTimings();
    }

    // The local port the router forwards the external one to; 0 while there is no such mapping.
    int MappedPort(const std::string& externalPort, const std::string& protocol)
    {
        for (const FakeIgd::Mapping& mapping : router.igd.GetMappings()) {
            // Port and protocol are compared together, since a router can map the same number for
            // TCP and UDP separately.
            if (mapping.externalPort == externalPort && mapping.protocol == protocol) {
                // These expectations report a wrong client or description but do not end the
                // search, so the caller still gets its port. A result of 0 from find means that
                // the description begins with the prefix.
                EXPECT_EQ("127.0.0.1", mapping.internalClient);
                EXPECT_EQ(0u, mapping.description.find("Korvane 127.0.0.1:"));
                return std::stoi(mapping.internalPort);
            }
        }
        return 0;
    }

    RouterFixture router;
    LogCapture log;
    SslCertificatesStorage storage{L"/nonexistent/korvane-certificates", kKey, 1};
};

TEST_F(UpnpInput, TcpForwardsTheMappedPortAndUnmapsWhenClosed)
{
    LoopbackEcho echo;
    Server().Start(Rules({InputRule(L"0A1B2C3D-0000-4000-8000-0000000000A1", L"upnp_tcp://*:9100",
                                    L"tcp://127.0.0.1:" + std::to_wstring(echo.Port()))}),
                   storage);
    const int port = MappedPort("9100", "TCP");
    // Zero stands for no mapping, so there would be nothing to connect to.
    ASSERT_NE(0, port);
    const int client = Connect(port);
    EXPECT_EQ("through the router", RoundTrip(client, "through the router"));
    ::close(client);
    Server().Stop();
    EXPECT_TRUE(WaitUntil([this] { return router.igd.GetMappings().empty(); }));
}

TEST_F(UpnpInput, TheLaterInputTakesThePortOverAndEachDeletesOnlyItsOwn)
{
    LoopbackEcho echo;
    const std::wstring destination = L"tcp://127.0.0.1:" + std::to_wstring(echo.Port());
    Server().Start(Rules({InputRule(L"0A1B2C3D-0000-4000-8000-0000000000A1", L"upnp_tcp://*:9100", destination)}),
                   storage);
    const int first = MappedPort("9100", "TCP");
    // The second rule has an id of its own, so the update adds it and the first input stays open
    // on its own local port.
    ASSERT_TRUE(Server().UpdateRule(InputRule(L"0A1B2C3D-0000-4000-8000-0000000000A2", L"upnp_tcp://*:9100", destination)));
    const int second = MappedPort("9100", "TCP");
    EXPECT_NE(first, second);
    // The external port was redirected, not mapped a second time.
    ASSERT_EQ(1u, router.igd.GetMappings().size());

    ASSERT_TRUE(Server().DeleteRule(L"0A1B2C3D-0000-4000-8000-0000000000A1"));
    // Deletion happens later on another thread. Without this wait the next check could pass simply
    // because the first input's deletion had not run yet.
    EXPECT_TRUE(log.WaitFor("for deletion."));
    // The mapping now belongs to the second input, so closing the first must leave it in place.
    EXPECT_EQ(second, MappedPort("9100", "TCP"));
    ASSERT_TRUE(Server().DeleteRule(L"0A1B2C3D-0000-4000-8000-0000000000A2"));
    EXPECT_TRUE(WaitUntil([this] { return router.igd.GetMappings().empty(); }));
}

TEST_F(UpnpInput, UdpForwardsDatagramsAndRefusesACertificate)
{
    LoopbackUdpSocket destination;
    // The second rule cannot open because of its certificate, yet Start succeeds and the first
    // rule works: the failure appears just in the log, and port 9201 stays unmapped.
    Server().Start(Rules({InputRule(L"0A1B2C3D-0000-4000-8000-0000000000A3", L"upnp_udp://*:9200",
                                    L"udp://127.0.0.1:" + std::to_wstring(destination.Port())),
                          InputRule(L"0A1B2C3D-0000-4000-8000-0000000000A4", L"upnp_udp://*:9201?certificate=anonymous",
                                    L"udp://127.0.0.1:" + std::to_wstring(destination.Port()))}),
                   storage);
    const int port = MappedPort("9200", "UDP");
    ASSERT_NE(0, port);
    LoopbackUdpSocket client;
    client.SendTo(static_cast<uint16_t>(port), "datagram in");
    std::string datagram;
    ASSERT_TRUE(destination.Receive(datagram));
    EXPECT_EQ("datagram in", datagram);
    // The reply travels back through the server to the client's own socket, so both directions are
    // covered.
    destination.Reply("datagram back");
    ASSERT_TRUE(client.Receive(datagram));
    EXPECT_EQ("datagram back", datagram);

    EXPECT_TRUE(log.WaitFor("Could not open UPnP UDP endpoint: SSL/TLS is not supported for UDP"));
    EXPECT_EQ(0, MappedPort("9201", "UDP"));
}

TEST_F(UpnpInput, ASecuredInputSpeaksTlsOnly)
{
    LoopbackEcho echo;
    Server().Start(Rules({InputRule(L"0A1B2C3D-0000-4000-8000-0000000000A5", L"upnp_tcp://*:9300?certificate=anonymous",
                                    L"tcp://127.0.0.1:" + std::to_wstring(echo.Port()))}),
                   storage);
    const int port = MappedPort("9300", "TCP");
    ASSERT_NE(0, port);
    const int secured = Connect(port);
    {
        // The inner scope frees the TLS session before the socket beneath it is closed.
        TlsClient client(secured);
        ASSERT_TRUE(client.Handshake());
        EXPECT_EQ("secured bytes", client.RoundTrip("secured bytes"));
    }
    ::close(secured);
    // Plain bytes are no handshake: nothing comes back, the destination never sees them.
    const int plain = Connect(port);
    // The destination echoes what it gets, so receiving the same text would mean that the plain
    // bytes had been let through.
    EXPECT_NE("plain bytes", RoundTrip(plain, "plain bytes"));
    ::close(plain);
}

} // namespace
} // namespace KorvaneTest
