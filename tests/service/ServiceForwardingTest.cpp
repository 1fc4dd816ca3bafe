/*
 * Drives the service with one enabled and one disabled rule, pushing a large payload through an
 * echo server and comparing what returns. The client connection stays open across SIGTERM, so the
 * last checks cover shutdown with a live tunnel.
 */
#include "LoopbackServers.h"
#include "ServiceProcess.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace KorvaneTest;

namespace {

// Keeps the destinations in the given order, which the failover check needs: the refusing port has
// to come before the echo server.
std::string TcpRule(const std::string& uuidTail, bool isEnabled, int inputPort, const std::vector<int>& destinations)
{
    std::vector<std::string> identifiers;
    for (int port : destinations)
        identifiers.push_back("tcp://127.0.0.1:" + std::to_string(port));
    return Rule(uuidTail, isEnabled, "tcp://127.0.0.1:" + std::to_string(inputPort) + "?adapter=loopback", identifiers);
}

} // namespace

// The service forwards real traffic: a dead first destination fails over to an echo server, 64 MiB go
// both ways intact, a disabled rule's port stays closed, and SIGTERM closes every connection at once.
TEST(ServiceForwarding, RelaysFailsOverRefusesDisabledRulesAndStopsOnSigterm)
{
    TempFolder temp;
    EchoServer echo;
    const int input = FreePort();
    const int disabledInput = FreePort();
    const std::string rules = temp.Child("rules.xml");
    {
        std::ofstream(rules) << "<?xml version=\"1.0\"?><RuleSet Version=\"2.1\">"
                             << TcpRule("0001", true, input, {RefusingPort(), echo.Port()})
                             << TcpRule("0002", false, disabledInput, {echo.Port()}) << "</RuleSet>";
    }
    const std::string out = temp.Child("out.txt");
    ServiceProcess service({"--data-dir", temp.GetPath(), "--rules", rules, "--log-level", "information"}, out);
    ASSERT_TRUE(WaitForText(out, "Server successfully started.")) << ReadFile(out);

    const int client = Connect(input);
    ASSERT_GE(client, 0) << ReadFile(out);
    std::string payload(64 * 1024 * 1024, '\0');
    // The multiplier gives a pattern that repeats every 256 bytes, and the shift alters it every
    // 2048, so lost or swapped blocks show up: byte 0 is 0, but byte 2048 is 1.
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>((i * 131) ^ (i >> 11));
    // Writing needs its own thread: the echo comes back while data is still going out, and with
    // nobody reading it, full socket buffers would stall both directions.
    std::thread writer([&] {
        for (std::size_t done = 0; done < payload.size();) {
            const ssize_t n = write(client, payload.data() + done, std::min<std::size_t>(1 << 20, payload.size() - done));
            if (n <= 0)
                return;
            done += static_cast<std::size_t>(n);
        }
    });
    std::string received;
    received.reserve(payload.size());
    char buffer[65536];
    while (received.size() < payload.size()) {
        const ssize_t n = read(client, buffer, sizeof(buffer));
        if (n <= 0)
            break;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    // No ASSERT may stand between the thread's start and this join, since returning early would
    // destroy a running thread and terminate the program.
    writer.join();
    // EXPECT_TRUE keeps a mismatch from printing both 64 MiB strings.
    EXPECT_TRUE(received == payload) << "received " << received.size() << " bytes";
    EXPECT_EQ(Connect(disabledInput), -1);

    service.Signal(SIGTERM);
    EXPECT_EQ(service.WaitForExit(1.0), 0) << ReadFile(out);
    // Zero means an orderly close; a reset connection would give -1.
    EXPECT_EQ(read(client, buffer, sizeof(buffer)), 0) << "the tunnel is closed with the service";
    close(client);
}
