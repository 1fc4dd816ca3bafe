#include "LoopbackServers.h"
#include "ServiceProcess.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace KorvaneTest;

namespace {

const rlim_t kLowSoftLimit = 1024;
const int kTunnels = 2000;

// The soft descriptor limit of this process for the object's life, so that a child started meanwhile
// inherits it; the hard limit stays.
class SoftDescriptorLimit
{
public:
    explicit SoftDescriptorLimit(rlim_t soft)
    {
        getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = soft;
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~SoftDescriptorLimit() { setrlimit(RLIMIT_NOFILE, &m_saved); }
    SoftDescriptorLimit(const SoftDescriptorLimit&) = delete;
    SoftDescriptorLimit& operator=(const SoftDescriptorLimit&) = delete;

private:
    rlimit m_saved{};
};

} // namespace

// Started under a soft limit of 1024 descriptors, the service runs with the hard one, says so in its
// log, and carries 2000 tunnels of one rule at once with every byte in its place.
TEST(ServiceDescriptorLimit, TwoThousandTunnelsUnderALowSoftLimit)
{
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    // The service holds up to four descriptors per tunnel, this test two per tunnel plus its own.
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 4 * kTunnels + 512)
        GTEST_SKIP() << "the hard descriptor limit " << limit.rlim_max << " is too low for this test";
    limit.rlim_cur = limit.rlim_max;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);

    TempFolder temp;
    EchoServer echo;
    const int input = FreePort();
    const std::string rules = temp.Child("rules.xml");
    std::ofstream(rules) << "<?xml version=\"1.0\"?><RuleSet Version=\"2.1\">"
                         << Rule("0001", true, "tcp://127.0.0.1:" + std::to_string(input) + "?adapter=loopback",
                                 {"tcp://127.0.0.1:" + std::to_string(echo.Port())})
                         << "</RuleSet>";
    const std::string out = temp.Child("out.txt");
    std::unique_ptr<ServiceProcess> service;
    {
        SoftDescriptorLimit low(kLowSoftLimit);
        service.reset(new ServiceProcess({"--data-dir", temp.GetPath(), "--rules", rules}, out));
    }
    ASSERT_TRUE(WaitForText(out, "Server successfully started.")) << ReadFile(out);
    const std::string limitText = limit.rlim_max == RLIM_INFINITY ? "" : std::to_string(limit.rlim_max);
    EXPECT_NE(ReadFile(out).find("Open descriptor limit: " + limitText), std::string::npos) << ReadFile(out);

    std::vector<int> clients;
    for (int i = 0; i < kTunnels; ++i) {
        const int client = Connect(input);
        ASSERT_GE(client, 0) << "client " << i;
        clients.push_back(client);
        ASSERT_TRUE(WriteAll(client, "tunnel " + std::to_string(i) + ";"));
    }
    int intact = 0;
    for (int i = 0; i < kTunnels; ++i) {
        const std::string expected = "tunnel " + std::to_string(i) + ";";
        intact += ReadExactly(clients[i], expected.size()) == expected ? 1 : 0;
    }
    EXPECT_EQ(intact, kTunnels);
    for (int client : clients)
        close(client);
    EXPECT_EQ(ReadFile(out).find("Too many open files"), std::string::npos);

    service->Signal(SIGTERM);
    EXPECT_EQ(service->WaitForExit(10.0), 0) << ReadFile(out);
}
