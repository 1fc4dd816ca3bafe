#include "LoopbackServers.h"
#include "ServiceProcess.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <future>
#include <string>
#include <thread>

using namespace KorvaneTest;

namespace {

std::string Payload(std::size_t size)
{
    std::string payload(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        payload[i] = static_cast<char>((i * 167) ^ (i >> 10));
    return payload;
}

// Closes after the peer has acknowledged every byte, so nothing is lost on the way whatever the end:
// with a reset (SO_LINGER zero) or an orderly one.
void EndConnection(int handle, bool withReset)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int queued = 1; ioctl(handle, SIOCOUTQ, &queued) == 0 && queued > 0 &&
                         std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (withReset) {
        const linger reset{1, 0};
        setsockopt(handle, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    close(handle);
}

struct Received
{
    std::string data;
    int error = 0;  // 0: an orderly end
};

Received ReadToTheEnd(int handle)
{
    Received received;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(handle, buffer, sizeof buffer);
        if (n > 0) {
            received.data.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        received.error = n < 0 ? errno : 0;
        return received;
    }
}

class ServiceReset : public ::testing::Test
{
protected:
    void Start(int destinationPort)
    {
        input = FreePort();
        rules = temp.Child("rules.xml");
        std::ofstream(rules) << "<?xml version=\"1.0\"?><RuleSet Version=\"2.1\">"
                             << Rule("0001", true, "tcp://127.0.0.1:" + std::to_string(input) + "?adapter=loopback",
                                     {"tcp://127.0.0.1:" + std::to_string(destinationPort)})
                             << "</RuleSet>";
        out = temp.Child("out-" + std::to_string(++starts) + ".txt");
        service.reset(new ServiceProcess({"--data-dir", temp.GetPath(), "--rules", rules}, out));
        ASSERT_TRUE(WaitForText(out, "Server successfully started.")) << ReadFile(out);
    }

    ~ServiceReset() override
    {
        if (service)
            service->Signal(SIGTERM);
    }

    TempFolder temp;
    int input = 0;
    int starts = 0;
    std::string rules;
    std::string out;
    std::unique_ptr<ServiceProcess> service;
};

// A side that ends with a reset ends the other side with one too, after every byte before it: a cut download
// must not look complete. An orderly end stays orderly. Both directions.
TEST_F(ServiceReset, AResetTravelsAfterTheBytesBeforeIt)
{
    const std::string payload = Payload(4 * 1024 * 1024 + 13);
    for (bool withReset : {true, false}) {
        SCOPED_TRACE(withReset ? "reset" : "orderly end");
        const int expectedError = withReset ? ECONNRESET : 0;
        {
            SCOPED_TRACE("the destination ends");
            EchoServer destination([&](int connection) {
                WriteAll(connection, payload);
                EndConnection(connection, withReset);
                return false;
            });
            Start(destination.Port());
            const int client = Connect(input);
            ASSERT_GE(client, 0);
            const Received received = ReadToTheEnd(client);
            close(client);
            EXPECT_EQ(received.data.size(), payload.size());
            EXPECT_TRUE(received.data == payload);
            EXPECT_EQ(received.error, expectedError) << ReadFile(out);
            service.reset();
        }
        {
            SCOPED_TRACE("the client ends");
            std::promise<Received> atDestination;
            EchoServer destination([&](int connection) {
                atDestination.set_value(ReadToTheEnd(connection));
                return false;
            });
            Start(destination.Port());
            const int client = Connect(input);
            ASSERT_GE(client, 0);
            ASSERT_TRUE(WriteAll(client, payload));
            EndConnection(client, withReset);
            std::future<Received> result = atDestination.get_future();
            ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
            const Received received = result.get();
            EXPECT_EQ(received.data.size(), payload.size());
            EXPECT_TRUE(received.data == payload);
            EXPECT_EQ(received.error, expectedError) << ReadFile(out);
            service.reset();
        }
    }
}

} // namespace
