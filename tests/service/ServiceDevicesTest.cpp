/*
 * Runs the service with two rules and plays each outside party itself: the TCP client, the far end
 * of the serial line, the pipe's client and the TCP destination. The terminal and the destination
 * listener are made first, because the rules carry the terminal's name and the listener's port.
 * Clients connect only after the service reports its start, and both paths are then checked in
 * both directions.
 */
#include "LoopbackServers.h"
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

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace KorvaneTest;

namespace {

// Binds to port 0, so the system picks a free port, which getsockname then reads back for the
// rule. The caller closes the returned socket.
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

int ConnectUnix(const std::string& path)
{
    const int client = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // copy writes no terminator; the zeroed structure and the byte held back here supply it.
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(client);
        return -1;
    }
    return client;
}

// Turns /dev/pts/3 into %2Fdev%2Fpts%2F3, so the device path puts no slashes of its own into the
// serial identifier. Other characters pass unchanged.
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
    // Raw mode stops the terminal from echoing, translating line ends or acting on control
    // characters such as 0x03, any of which would spoil the comparison of all 256 byte values
    // below.
    tcgetattr(master, &raw);
    cfmakeraw(&raw);
    tcsetattr(master, TCSANOW, &raw);
    // Held open until the end: with no slave open, reading the master fails at once.

    int destinationPort = 0;
    const int destination = ListenOnLoopback(destinationPort);
    const int serialInput = FreePort();
    const std::string rules = temp.Child("rules.xml");
    {
        // The unnamed stream is destroyed at the end of this statement, so the file is complete
        // before the service is started on it.
        std::ofstream(rules) << "<?xml version=\"1.0\"?><RuleSet Version=\"2.1\">"
                             << Rule("0001", true, "tcp://127.0.0.1:" + std::to_string(serialInput) + "?adapter=loopback",
                                     {"serial://" + UrlEncodedPath(slaveName)})
                             << Rule("0002", true, "pipe://KorvaneTestPipe",
                                     {"tcp://127.0.0.1:" + std::to_string(destinationPort)})
                             << "</RuleSet>";
    }
    const std::string out = temp.Child("out.txt");
    ServiceProcess service({"--data-dir", temp.GetPath(), "--rules", rules}, out);
    ASSERT_TRUE(WaitForText(out, "Server successfully started.")) << ReadFile(out);

    const int tcpClient = Connect(serialInput);
    ASSERT_GE(tcpClient, 0) << ReadFile(out);
    std::string everyByte;
    for (int value = 0; value < 256; ++value)
        everyByte += static_cast<char>(value);
    ASSERT_TRUE(WriteAll(tcpClient, everyByte));
    EXPECT_EQ(ReadExactly(master, everyByte.size()), everyByte) << ReadFile(out);
    ASSERT_TRUE(WriteAll(master, "from the line"));
    EXPECT_EQ(ReadExactly(tcpClient, 13), "from the line");

    // The rule's KorvaneTestPipe is reached as a socket with a lower-case name behind p_.
    const int pipeClient = ConnectUnix(pipes + "/p_korvanetestpipe");
    ASSERT_GE(pipeClient, 0) << ReadFile(out);
    ASSERT_TRUE(WriteAll(pipeClient, "through the pipe"));
    const int accepted = accept(destination, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    EXPECT_EQ(ReadExactly(accepted, 16), "through the pipe");
    ASSERT_TRUE(WriteAll(accepted, "back"));
    EXPECT_EQ(ReadExactly(pipeClient, 4), "back");

    // The connections are still open here, so the exit must not wait for the peers to hang up.
    service.Signal(SIGTERM);
    EXPECT_EQ(service.WaitForExit(2.0), 0) << ReadFile(out);
    for (int handle : {tcpClient, pipeClient, accepted, destination, master, slave})
        close(handle);
    unsetenv("KORVANE_PIPE_DIR");
}
