#include "ServiceProcess.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

using namespace KorvaneTest;

namespace {

int ListenOnLoopback(int& port)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen(listener, 4);
    socklen_t length = sizeof(address);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return listener;
}

int FreePort()
{
    int port = 0;
    close(ListenOnLoopback(port));
    return port;
}

int ConnectTcp(int port)
{
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(client);
        return -1;
    }
    return client;
}

int ConnectUnix(const std::string& path)
{
    const int client = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(client);
        return -1;
    }
    return client;
}

std::string ReadSome(int handle, std::size_t size)
{
    std::string data;
    char buffer[4096];
    while (data.size() < size) {
        const ssize_t n = read(handle, buffer, std::min(sizeof(buffer), size - data.size()));
        if (n <= 0)
            break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    return data;
}

void WriteText(int handle, const std::string& text)
{
    ASSERT_EQ(write(handle, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

std::string Rule(const std::string& tail, const std::string& input, const std::string& destination)
{
    return "<TunnelRule Name=\"Device " + tail + "\" IsEnabled=\"true\" ErrorsTreatment=\"error\" Uuid=\"5B0E6C2A-3F1D-4E8B-9A47-" +
           tail + "00\"><FilterSet/><InputSet><Endpoint Uuid=\"5B0E6C2A-3F1D-4E8B-9A47-" + tail +
           "01\"><CombinedAddress ResourceIdentifier=\"" + input +
           "\" IsAcceptor=\"true\"/></Endpoint></InputSet><DestinationSet><Endpoint Uuid=\"5B0E6C2A-3F1D-4E8B-9A47-" +
           tail + "02\"><CombinedAddress ResourceIdentifier=\"" + destination +
           "\"/></Endpoint></DestinationSet></TunnelRule>";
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

std::string UrlEncodedPath(const std::string& path)
{
    std::string encoded;
    for (char c : path)
        encoded += c == '/' ? std::string("%2F") : std::string(1, c);
    return encoded;
}

} // namespace

// Through the service: TCP to a serial line (the far end of a pseudo-terminal) and a named pipe to TCP.
TEST(ServiceDevices, TcpReachesASerialLineAndAPipeReachesTcp)
{
    TempFolder temp;
    const std::string pipes = temp.Child("pipes");
    setenv("KORVANE_PIPE_DIR", pipes.c_str(), 1);

    int master = -1;
    int slave = -1;
    char slaveName[128] = {};
    ASSERT_EQ(openpty(&master, &slave, slaveName, nullptr, nullptr), 0);
    termios raw{};
    tcgetattr(master, &raw);
    cfmakeraw(&raw);
    tcsetattr(master, TCSANOW, &raw);
    // Held open until the end: with no slave open, reading the master fails at once.

    int destinationPort = 0;
    const int destination = ListenOnLoopback(destinationPort);
    const int serialInput = FreePort();
    const std::string rules = temp.Child("rules.xml");
    {
        std::ofstream(rules) << "<?xml version=\"1.0\"?><RuleSet Version=\"2.1\">"
                             << Rule("0000000001", "tcp://127.0.0.1:" + std::to_string(serialInput) + "?adapter=loopback",
                                     "serial://" + UrlEncodedPath(slaveName))
                             << Rule("0000000002", "pipe://KorvaneTestPipe",
                                     "tcp://127.0.0.1:" + std::to_string(destinationPort))
                             << "</RuleSet>";
    }
    const std::string out = temp.Child("out.txt");
    ServiceProcess service({"--data-dir", temp.GetPath(), "--rules", rules}, out);
    ASSERT_TRUE(WaitForText(out, "Server successfully started.")) << ReadFile(out);

    const int tcpClient = ConnectTcp(serialInput);
    ASSERT_GE(tcpClient, 0) << ReadFile(out);
    std::string everyByte;
    for (int value = 0; value < 256; ++value)
        everyByte += static_cast<char>(value);
    WriteText(tcpClient, everyByte);
    EXPECT_EQ(ReadSome(master, everyByte.size()), everyByte) << ReadFile(out);
    WriteText(master, "from the line");
    EXPECT_EQ(ReadSome(tcpClient, 13), "from the line");

    const int pipeClient = ConnectUnix(pipes + "/p_korvanetestpipe");
    ASSERT_GE(pipeClient, 0) << ReadFile(out);
    WriteText(pipeClient, "through the pipe");
    const int accepted = accept(destination, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    EXPECT_EQ(ReadSome(accepted, 16), "through the pipe");
    WriteText(accepted, "back");
    EXPECT_EQ(ReadSome(pipeClient, 4), "back");

    service.Signal(SIGTERM);
    EXPECT_EQ(service.WaitForExit(2.0), 0) << ReadFile(out);
    for (int handle : {tcpClient, pipeClient, accepted, destination, master, slave})
        close(handle);
    unsetenv("KORVANE_PIPE_DIR");
}
