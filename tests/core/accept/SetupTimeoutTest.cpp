#include "AcceptFixture.h"

#include "../engine/EngineTestSupport.h"
#include "LoopbackSockets.h"

#include <Korvane/Server.h>

#include "engine/EngineTimings.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace KorvaneTest {
namespace {

using namespace Korvane;

const char kTimedOut[] = "set-up did not complete within 30 seconds.";

// The open time-out's 30 seconds pass in a third of a second.
class SetupTimeout : public AcceptFixture
{
protected:
    SetupTimeout() : m_saved(GetEngineTimings().openTimeoutUnit)
    {
        GetEngineTimings().openTimeoutUnit = std::chrono::milliseconds(10);
    }
    ~SetupTimeout() override
    {
        StopServer();
        GetEngineTimings().openTimeoutUnit = m_saved;
    }

    LogCapture log;

private:
    std::chrono::milliseconds m_saved;
};

// Whether the far end closes the connection (an end or a reset) within the watchdog; bytes before that
// are read and dropped.
bool IsClosedByThePeer(int handle)
{
    char buffer[4096];
    pollfd watched{handle, POLLIN, 0};
    while (::poll(&watched, 1, int(std::chrono::milliseconds(kWatchdog).count())) == 1) {
        if (::read(handle, buffer, sizeof buffer) <= 0)
            return true;
    }
    return false;
}

// A client that stops in the middle of its handshake is closed after the open time-out, and so is the
// connection to the destination that was opened for it meanwhile.
TEST_F(SetupTimeout, AStalledTlsHandshakeClosesTheClientAndItsDestination)
{
    const struct
    {
        const char* name;
        std::string sent;
    } rows[] = {
        {"partial ClientHello", std::string("\x16\x03\x01\x00\xc8\x01\x00\x00\xc4\x03\x03", 11)},
        {"nothing at all", std::string()},
    };
    LoopbackListener destination;
    TunnelRule rule;
    rule.GetInputs().Append(RuleEndpoint(L"tcp://127.0.0.1:0?certificate=anonymous", true));
    rule.GetDestinations().Append(Tcp(destination.Port(), false));
    Start(rule);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const int client = Client(PortOf(rule));
        ASSERT_GE(client, 0);
        ASSERT_EQ(::send(client, row.sent.data(), row.sent.size(), MSG_NOSIGNAL), ssize_t(row.sent.size()));
        const int backend = destination.Accept();
        EXPECT_TRUE(IsClosedByThePeer(client));
        EXPECT_TRUE(IsClosedByThePeer(backend));
        ::close(backend);
    }
    EXPECT_EQ(log.Count(kTimedOut), 2u);
}

// A proxy that takes the CONNECT and never answers fails the destination's set-up after the open
// time-out: the client is closed, and so is the connection to the proxy.
TEST_F(SetupTimeout, AProxyThatNeverAnswersClosesTheTunnel)
{
    LoopbackListener silentProxy;
    TunnelRule rule;
    rule.GetInputs().Append(Tcp(0, true));
    rule.GetDestinations().Append(RuleEndpoint(
        (L"tcp://127.0.0.1:" + std::to_wstring(UnusedPort()) + L"?proxy=http://127.0.0.1:" +
         std::to_wstring(silentProxy.Port()))
            .c_str(),
        false));
    Start(rule);
    const int client = Client(PortOf(rule));
    ASSERT_GE(client, 0);
    const int proxySide = silentProxy.Accept();
    EXPECT_TRUE(IsClosedByThePeer(proxySide)) << "the CONNECT request is read, then the end";
    EXPECT_TRUE(IsClosedByThePeer(client));
    EXPECT_TRUE(log.WaitFor(kTimedOut));
    ::close(proxySide);
}

} // namespace
} // namespace KorvaneTest
