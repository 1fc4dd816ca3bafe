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

sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A loopback port nothing listens on right now.
int FreePort()
{
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
}

// Bound but never listening, held for the rest of the test program: connects are refused, and nothing
// else can take the port meanwhile.
int RefusingPort()
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

int Connect(int port)
{
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = Loopback(port);
    if (connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        close(client);
        return -1;
    }
    return client;
}

// Echoes every connection it accepts until destroyed.
class EchoServer
{
public:
    EchoServer() : m_listener(socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address = Loopback(0);
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(m_listener, 16);
        socklen_t length = sizeof(address);
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] {
            for (;;) {
                const int connection = accept(m_listener, nullptr, nullptr);
                if (connection < 0)
                    return;
                m_echoes.emplace_back([connection] {
                    char buffer[65536];
                    for (ssize_t n; (n = read(connection, buffer, sizeof(buffer))) > 0;) {
                        for (ssize_t done = 0; done < n;) {
                            const ssize_t written = write(connection, buffer + done, static_cast<size_t>(n - done));
                            if (written <= 0)
                                break;
                            done += written;
                        }
                    }
                    close(connection);
                });
            }
        });
    }

    ~EchoServer()
    {
        shutdown(m_listener, SHUT_RDWR);
        close(m_listener);
        m_thread.join();
        for (std::thread& echo : m_echoes)
            echo.join();
    }

    int Port() const { return m_port; }

private:
    int m_listener;
    int m_port = 0;
    std::thread m_thread;
    std::vector<std::thread> m_echoes;
};

std::string Rule(const std::string& uuidTail, bool isEnabled, int inputPort, const std::vector<int>& destinations)
{
    std::string xml = "<TunnelRule Name=\"Forward " + uuidTail + "\" IsEnabled=\"" + (isEnabled ? "true" : "false") +
                      "\" ErrorsTreatment=\"error\" Uuid=\"8D4C2B1A-6E5F-4A3B-9C8D-7E6F5A4B" + uuidTail +
                      "\"><FilterSet/><InputSet><Endpoint Uuid=\"8D4C2B1A-6E5F-4A3B-9C8D-7E6F5A4C" + uuidTail +
                      "\"><CombinedAddress ResourceIdentifier=\"tcp://127.0.0.1:" + std::to_string(inputPort) +
                      "?adapter=loopback\" IsAcceptor=\"true\"/></Endpoint></InputSet><DestinationSet>";
    for (std::size_t i = 0; i < destinations.size(); ++i)
        xml += "<Endpoint Uuid=\"8D4C2B1A-6E5F-4A3B-9C8D-7E6F5A4D" + uuidTail.substr(0, 3) + std::to_string(i) +
               "\"><CombinedAddress ResourceIdentifier=\"tcp://127.0.0.1:" + std::to_string(destinations[i]) +
               "\"/></Endpoint>";
    return xml + "</DestinationSet></TunnelRule>";
}

bool WaitForText(const std::string& file, const std::string& text)
{
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(file);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (content.find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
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
                             << Rule("0001", true, input, {RefusingPort(), echo.Port()})
                             << Rule("0002", false, disabledInput, {echo.Port()}) << "</RuleSet>";
    }
    const std::string out = temp.Child("out.txt");
    ServiceProcess service({"--data-dir", temp.GetPath(), "--rules", rules, "--log-level", "information"}, out);
    ASSERT_TRUE(WaitForText(out, "Server successfully started.")) << ReadFile(out);

    const int client = Connect(input);
    ASSERT_GE(client, 0) << ReadFile(out);
    std::string payload(64 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>((i * 131) ^ (i >> 11));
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
    writer.join();
    EXPECT_TRUE(received == payload) << "received " << received.size() << " bytes";
    EXPECT_EQ(Connect(disabledInput), -1);

    service.Signal(SIGTERM);
    EXPECT_EQ(service.WaitForExit(1.0), 0) << ReadFile(out);
    EXPECT_EQ(read(client, buffer, sizeof(buffer)), 0) << "the tunnel is closed with the service";
    close(client);
}
