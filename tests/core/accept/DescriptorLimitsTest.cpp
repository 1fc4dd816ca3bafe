#include "AcceptFixture.h"
#include "Descriptors.h"

#include "../engine/EngineTestSupport.h"

#include <Korvane/Server.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <string>
#include <thread>

namespace KorvaneTest {
namespace {

using namespace Korvane;

const int kHighDescriptor = 1100;
const char* const kAcceptFailure = "Failed to accept incoming connection";

double CpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int LowestFreeDescriptor()
{
    const int free = ::dup(0);
    ::close(free);
    return free;
}

// Connects a socket made beforehand, so that it needs no new descriptor.
bool ConnectMade(int socket, int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

class DescriptorLimits : public AcceptFixture
{
protected:
    ~DescriptorLimits() override { StopServer(); }

    LogCapture log;
};

// Every descriptor the engine opens, the reactor's among them, lies above the select() range.
TEST_F(DescriptorLimits, AnAcceptorOnADescriptorAbove1024Accepts)
{
    if (SoftDescriptorLimit::Current().rlim_max < 4 * kHighDescriptor)
        GTEST_SKIP() << "the hard descriptor limit is too low";
    SoftDescriptorLimit limit(std::max<rlim_t>(SoftDescriptorLimit::Current().rlim_cur, 4 * kHighDescriptor));
    const DescriptorFiller low(kHighDescriptor);
    ASSERT_EQ(0, low.GetStopError());

    const TunnelRule rule = MakeRule({echo.Port()});
    Start(rule);
    const int client = Client(PortOf(rule));
    EXPECT_GE(client, kHighDescriptor);
    EXPECT_EQ("high", RoundTrip(client, "high"));
    const std::string block(50000, 'h');
    EXPECT_EQ(block, RoundTrip(client, block));
    StopServer();
}

// While no descriptor is left, the waiting client cannot be accepted: the reactor rests between the
// attempts instead of spinning on the ready handle, and accepts the client once descriptors are free.
TEST_F(DescriptorLimits, AcceptsFailingForWantOfDescriptorsBackOffThenTheWaitingClientIsServed)
{
    const TunnelRule rule = MakeRule({echo.Port()});
    Start(rule);
    const int port = PortOf(rule);
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    clients.push_back(client);
    const std::chrono::seconds interval(2);
    double cpu = 0;
    {
        SoftDescriptorLimit limit(LowestFreeDescriptor() + 16);
        const DescriptorFiller all;
        ASSERT_EQ(EMFILE, all.GetStopError());
        ASSERT_TRUE(ConnectMade(client, port));
        const double cpuBefore = CpuSeconds();
        std::this_thread::sleep_for(interval);
        cpu = CpuSeconds() - cpuBefore;
    }
    // Read once descriptors are free again: reading the log needs one.
    const std::size_t failures = log.Count(kAcceptFailure);
    EXPECT_GE(failures, 1u) << "the accept did not fail";
    EXPECT_LT(failures, 100u) << "the failing accept was retried without rest";
    EXPECT_LT(cpu, 0.5 * interval.count()) << "the reactor spun on the failing accept";
    EXPECT_EQ("late", RoundTrip(client, "late"));
    StopServer();
}

} // namespace
} // namespace KorvaneTest
