#include "AcceptFixture.h"

#include "../engine/EngineTestSupport.h"

#include <Korvane/Exceptions.h>
#include <Korvane/Server.h>

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace KorvaneTest {
namespace {

using namespace Korvane;

class RuleActivation : public AcceptFixture
{
protected:
    ~RuleActivation() override { StopServer(); }

    LogCapture log;
    ShortPeriod period{std::chrono::milliseconds(100)};
};

// A name the serial module takes (a device under /dev) that appears only when the test links it to a
// pseudo-terminal, and goes with the object.
class LateDeviceName
{
public:
    LateDeviceName() : m_name("korvane-test-" + std::to_string(::getpid())), m_path("/dev/" + m_name) {}
    ~LateDeviceName() { ::unlink(m_path.c_str()); }
    LateDeviceName(const LateDeviceName&) = delete;
    LateDeviceName& operator=(const LateDeviceName&) = delete;

    static bool CanBeMade() { return ::access("/dev", W_OK) == 0; }
    const std::string& GetName() const { return m_name; }
    bool LinkTo(const std::string& device) const { return ::symlink(device.c_str(), m_path.c_str()) == 0; }

private:
    std::string m_name;
    std::string m_path;
};

// Writes to the terminal's master side and reads back what came through the line within the watchdog.
std::string RoundTripThroughTerminal(int master, const std::string& text)
{
    WriteAll(master, text);
    std::string received;
    char buffer[256];
    pollfd watched{master, POLLIN, 0};
    while (received.size() < text.size() && ::poll(&watched, 1, 10000) == 1) {
        const ssize_t size = ::read(master, buffer, sizeof buffer);
        if (size <= 0)
            break;
        received.append(buffer, static_cast<std::size_t>(size));
    }
    return received;
}

TEST_F(RuleActivation, AnUnknownSchemeMakesStartThrowAndLeavesTheServerStopped)
{
    for (bool isAcceptor : {true, false}) {
        SCOPED_TRACE(isAcceptor ? "accepting input" : "static input");
        TunnelRule rule = MakeRule({echo.Port()});
        rule.GetInputs().Remove(0);
        rule.GetInputs().Append(RuleEndpoint(L"nosuch://127.0.0.1:0", isAcceptor));
        const Thrown thrown = ThrownBy([&] { Start(rule); });
        const std::wstring named = L"rule \"" + std::wstring(rule.GetName().GetCStr()) + L"\" (" +
                                   rule.GetUuid().GetCStr() + L"): nosuch://127.0.0.1:0: " +
                                   L"Could not deduce protocol for endpoint address from resource identifier.";
        EXPECT_EQ(std::string(named.begin(), named.end()), thrown.text);
        EXPECT_FALSE(Server().IsStarted());
        EXPECT_THROW(Server().GetCertificatesStorage(), LogicalException);
    }
    const TunnelRule rule = MakeRule({echo.Port()});
    Start(rule);
    EXPECT_EQ("again", RoundTrip(Client(PortOf(rule)), "again")) << "the server starts again";
}

// The line is missing when the rule starts: the checking thread retries it each period until the device
// appears, the static tunnel then carries data, and the thread ends with the list empty.
TEST_F(RuleActivation, AMissingStaticSerialInputIsRetriedUntilItOpens)
{
    if (!LateDeviceName::CanBeMade())
        GTEST_SKIP() << "no device name can be made under /dev";
    const HandlePair terminal = MakePseudoTerminal();
    char slave[128] = {};
    ASSERT_EQ(0, ::ptsname_r(terminal.first, slave, sizeof slave));
    const LateDeviceName device;

    TunnelRule rule = MakeRule({echo.Port()});
    rule.GetInputs().Remove(0);
    const std::wstring line(device.GetName().begin(), device.GetName().end());
    rule.GetInputs().Append(RuleEndpoint((L"serial://" + line).c_str(), false));
    Start(rule);
    EXPECT_EQ(0u, Server().GetTunnelsNumber());
    const std::string failure = "Could not open endpoint for tunnel entrance: ";
    EXPECT_TRUE(WaitUntil([&] { return log.Count(failure) >= 3; })) << "the input is not retried";

    ASSERT_TRUE(device.LinkTo(slave));
    EXPECT_TRUE(WaitUntil([] { return Server().GetTunnelsNumber() == 1; }));
    EXPECT_EQ("through the line", RoundTripThroughTerminal(terminal.first, "through the line"));
    EXPECT_TRUE(log.WaitFor("Rules checking thread completed."));
    StopServer();
    ::close(terminal.first);
    ::close(terminal.second);
}

} // namespace
} // namespace KorvaneTest
