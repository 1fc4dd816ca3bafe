#include "LoopbackServers.h"
#include "ServiceProcess.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace KorvaneTest;

namespace {

// Empty when the file is not there.
std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Polls for up to ten seconds.
bool Eventually(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (; std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
        if (condition())
            return true;
    }
    return false;
}

// The groups of the pattern's first match in the file once it is there; none when it did not come.
std::vector<std::string> WaitForMatch(const std::string& file, const std::regex& pattern)
{
    std::smatch found;
    std::string text;
    if (!Eventually([&] { return std::regex_search(text = Contents(file), found, pattern); }))
        return {};
    return std::vector<std::string>(found.begin() + 1, found.end());
}

// The number of the pattern's first group; 0 when none came.
int WaitForNumber(const std::string& file, const std::regex& pattern)
{
    const std::vector<std::string> groups = WaitForMatch(file, pattern);
    return groups.empty() ? 0 : std::stoi(groups[0]);
}

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

std::string Payload(std::size_t size, unsigned seed)
{
    std::string payload(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        payload[i] = static_cast<char>((i * seed) ^ (i >> 9));
    return payload;
}

// The FTP server's side of the tunnel rewrites the client's PORT commands, the client's side the server's
// 227 answers.
std::string FtpRule(int serverPort)
{
    return "<?xml version=\"1.0\"?><RuleSet Version=\"2.1\"><TunnelRule Name=\"FTP\" IsEnabled=\"true\" "
           "ErrorsTreatment=\"error\" Uuid=\"5E0F7A10-3C2B-4D1E-8F90-A1B2C3D4E5F6\"><FilterSet/><InputSet>"
           "<Endpoint Uuid=\"5E0F7A10-3C2B-4D1E-8F90-A1B2C3D4E5F7\"><PreListener Name=\"Tunnel/Ftp/Passive\"/>"
           "<CombinedAddress ResourceIdentifier=\"tcp://127.0.0.2:0\" IsAcceptor=\"true\"/></Endpoint></InputSet>"
           "<DestinationSet><Endpoint Uuid=\"5E0F7A10-3C2B-4D1E-8F90-A1B2C3D4E5F8\"><PreListener "
           "Name=\"Tunnel/Ftp/Active\"/><CombinedAddress ResourceIdentifier=\"tcp://127.0.0.1:" +
           std::to_string(serverPort) + "\"/></Endpoint></DestinationSet></TunnelRule></RuleSet>";
}

// A socket whose reads give up after ten seconds.
int WithReadTimeout(int handle)
{
    const timeval timeout{10, 0};
    setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    return handle;
}

// A scripted FTP client's control connection, from a loopback IP of its own to the service's input.
class FtpControl
{
public:
    FtpControl(const char* source, int port) : m_handle(WithReadTimeout(ConnectFrom(source, "127.0.0.2", port))) {}
    ~FtpControl() { close(m_handle); }
    FtpControl(const FtpControl&) = delete;
    FtpControl& operator=(const FtpControl&) = delete;

    void Send(const std::string& command) { WriteAll(m_handle, command + "\r\n"); }
    // The last line of the next reply; empty when none came.
    std::string Reply()
    {
        for (;;) {
            const std::size_t end = m_received.find("\r\n");
            if (end == std::string::npos) {
                char buffer[512];
                const ssize_t n = read(m_handle, buffer, sizeof(buffer));
                if (n <= 0)
                    return "";
                m_received.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            const std::string line = m_received.substr(0, end);
            m_received.erase(0, end + 2);
            if (line.size() >= 4 && std::isdigit(static_cast<unsigned char>(line[0])) && line[3] == ' ')
                return line;
        }
    }
    std::string Ask(const std::string& command)
    {
        Send(command);
        return Reply();
    }

private:
    int m_handle;
    std::string m_received;
};

// A listening socket on host with a port the system chose, whose accepted reads give up after ten
// seconds; -1 when it cannot listen.
int ListeningOn(const char* host)
{
    const int listener = WithReadTimeout(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, host, &address.sin_addr);
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || listen(listener, 1) != 0) {
        close(listener);
        return -1;
    }
    return listener;
}

// Greeted, logged in anonymously, binary type.
bool LogIn(FtpControl& control)
{
    return control.Reply().substr(0, 3) == "220" && control.Ask("USER anonymous").substr(0, 3) == "331" &&
           control.Ask("PASS guest").substr(0, 3) == "230" && control.Ask("TYPE I").substr(0, 3) == "200";
}

// Everything until the peer closes.
std::string ReadToEnd(int handle)
{
    return ReadExactly(handle, std::string::npos);
}

} // namespace

// A real FTP server on 127.0.0.1, which announces 127.0.0.3 in its passive answers and serves down.bin,
// and the service forwarding to it from its input on 127.0.0.2.
class ServiceFtp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(mkdir(served.c_str(), 0700), 0);
        std::ofstream(served + "/down.bin", std::ios::binary) << download;
        const std::string ftpOut = temp.Child("ftp.txt");
        ftpServer.reset(new ServiceProcess(
            "/usr/bin/python3", {"-m", "pyftpdlib", "-i", "127.0.0.1", "-p", "0", "-n", "127.0.0.3", "-w", "-d", served},
            ftpOut));
        const int serverPort = WaitForNumber(ftpOut, std::regex("starting FTP server on 127\\.0\\.0\\.1:(\\d+)"));
        ASSERT_NE(serverPort, 0) << ReadFile(ftpOut);

        const std::string rules = temp.Child("rules.xml");
        std::ofstream(rules) << FtpRule(serverPort);
        service.reset(new ServiceProcess({"--data-dir", temp.GetPath(), "--rules", rules, "--log-level", "debug"}, out));
        input = WaitForNumber(out, std::regex("Endpoint \"tcp://127\\.0\\.0\\.2:(\\d+)\""));
        ASSERT_NE(input, 0) << ReadFile(out);
    }

    // Downloads down.bin through the data connection the server makes to the listener, which it closes.
    void ExpectActiveDownload(FtpControl& control, int listener)
    {
        EXPECT_EQ(control.Ask("RETR down.bin")[0], '1') << "a preliminary reply";
        const int data = WithReadTimeout(accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
        EXPECT_TRUE(ReadToEnd(data) == download) << "download differs";
        close(data);
        close(listener);
        EXPECT_EQ(control.Reply().substr(0, 3), "226");
    }

    TempFolder temp;
    const std::string served = temp.Child("served");
    const std::string download = Payload(3 * 1024 * 1024 + 17, 131);
    const std::string out = temp.Child("out.txt");
    std::unique_ptr<ServiceProcess> ftpServer;
    std::unique_ptr<ServiceProcess> service;
    int input = 0;
};

// curl as the client, which reaches the server only through the service. Unrewritten commands would
// fail: nothing listens on 127.0.0.3, and the server refuses an active command announcing another host
// than its peer.
TEST_F(ServiceFtp, FilesGoUpAndDownInActiveAndPassiveMode)
{
    const std::string upload = Payload(2 * 1024 * 1024 + 5, 197);
    std::ofstream(temp.Child("up.bin"), std::ios::binary) << upload;
    const std::string base = "ftp://127.0.0.2:" + std::to_string(input) + "/";

    const struct
    {
        const char* name;
        std::vector<std::string> options;
    } modes[] = {
        {"passive", {"--disable-epsv", "--no-ftp-skip-pasv-ip"}},
        {"active", {"--disable-eprt", "--interface", "127.0.0.2", "--ftp-port", "127.0.0.2"}},
    };
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.name);
        const std::string name = mode.name;
        const std::string curlOut = temp.Child("curl-" + name + ".txt");
        const auto curl = [&](std::vector<std::string> transfer) {
            transfer.insert(transfer.begin(), {"-sS", "--max-time", "120"});
            transfer.insert(transfer.begin(), mode.options.begin(), mode.options.end());
            return ServiceProcess("/usr/bin/curl", transfer, curlOut).WaitForExit(150);
        };
        EXPECT_EQ(curl({"-T", temp.Child("up.bin"), base + "up-" + name + ".bin"}), 0)
            << ReadFile(curlOut) << ReadFile(out);
        EXPECT_TRUE(Contents(served + "/up-" + name + ".bin") == upload) << "upload differs";
        EXPECT_EQ(curl({"-o", temp.Child("got-" + name + ".bin"), base + "down.bin"}), 0)
            << ReadFile(curlOut) << ReadFile(out);
        EXPECT_TRUE(Contents(temp.Child("got-" + name + ".bin")) == download) << "download differs";
    }
    // Each data rule served its one connection and went: its acceptor is closed.
    const std::size_t dataRules = Count(ReadFile(out), "for FTP data-connection...");
    EXPECT_EQ(dataRules, 4u) << "one a transfer";
    EXPECT_TRUE(Eventually([&] { return Count(Contents(out), "Closing incoming connections endpoint") == dataRules; }))
        << ReadFile(out);
    EXPECT_NE(ReadFile(out).find("FTP-command has been changed from \"PORT 127,0,0,2,"), std::string::npos);
    EXPECT_NE(ReadFile(out).find("FTP-command has been changed from \"227 Entering passive mode (127,0,0,3,"),
              std::string::npos);
}

// Whoever reaches a data port first must not take the transfer. A scripted client on 127.0.0.4 downloads
// once in each mode while 127.0.0.2 connects to the data port before the rightful peer: the client in
// passive mode, the server (held stopped meanwhile) in active mode. The intruder is closed unserved with a
// warning naming the data rule, the peer expected and the one that came; the rule goes on waiting, and
// the transfer completes intact.
TEST_F(ServiceFtp, ADataPortServesOnlyItsExpectedPeer)
{
    const auto intrude = [&](const char* host, int port, const char* expectedPeer) {
        const int intruder = WithReadTimeout(ConnectFrom("127.0.0.2", host, static_cast<uint16_t>(port)));
        const std::regex refusal("Rule (\\S+) has closed a connection from tcp://127\\.0\\.0\\.2:" +
                                 std::to_string(LocalPort(intruder)) + ": only (\\S+) may connect\\.");
        char byte;
        const ssize_t n = read(intruder, &byte, 1);
        EXPECT_TRUE(n == 0 || (n < 0 && errno == ECONNRESET)) << "the intruder is left open";
        close(intruder);
        const std::vector<std::string> warning = WaitForMatch(out, refusal);
        ASSERT_EQ(warning.size(), 2u) << ReadFile(out);
        EXPECT_EQ(warning[1], expectedPeer);
        EXPECT_NE(ReadFile(out).find("Warning: Rule " + warning[0] + " has closed"), std::string::npos);
        EXPECT_NE(ReadFile(out).find("Adding rule \"" + warning[0] + "\" for FTP data-connection"), std::string::npos)
            << "the data rule is named";
    };

    FtpControl control("127.0.0.4", input);
    ASSERT_TRUE(LogIn(control));

    {
        SCOPED_TRACE("passive");
        const std::string answer = control.Ask("PASV");
        std::smatch announced;
        ASSERT_TRUE(std::regex_search(answer, announced, std::regex("\\(127,0,0,2,(\\d+),(\\d+)\\)"))) << answer;
        const int port = std::stoi(announced[1].str()) * 256 + std::stoi(announced[2].str());
        intrude("127.0.0.2", port, "127.0.0.4");
        const int data = WithReadTimeout(ConnectFrom("127.0.0.4", "127.0.0.2", static_cast<uint16_t>(port)));
        EXPECT_EQ(control.Ask("RETR down.bin")[0], '1') << "a preliminary reply";
        EXPECT_TRUE(ReadToEnd(data) == download) << "download differs";
        close(data);
        EXPECT_EQ(control.Reply().substr(0, 3), "226");
    }
    {
        SCOPED_TRACE("active");
        const int listener = ListeningOn("127.0.0.4");
        ASSERT_GE(listener, 0);
        const int own = LocalPort(listener);
        // Stopped, the server takes the rewritten command only once the intruder has been turned away.
        ftpServer->Signal(SIGSTOP);
        control.Send("PORT 127,0,0,4," + std::to_string(own / 256) + "," + std::to_string(own % 256));
        const std::vector<std::string> rewritten =
            WaitForMatch(out, std::regex("to \"PORT 127,0,0,1,(\\d+),(\\d+)\"\\."));
        ASSERT_EQ(rewritten.size(), 2u) << ReadFile(out);
        intrude("127.0.0.1", std::stoi(rewritten[0]) * 256 + std::stoi(rewritten[1]), "127.0.0.1");
        ftpServer->Signal(SIGCONT);
        EXPECT_EQ(control.Reply().substr(0, 3), "200");
        ExpectActiveDownload(control, listener);
    }
}

// A pipelining client writes its PORT command and the next one at once: the command is still rewritten,
// so the server (which refuses an address other than its peer's) takes it, and the transfer completes.
TEST_F(ServiceFtp, ACommandSharingAWriteWithTheNextIsRewritten)
{
    FtpControl control("127.0.0.4", input);
    ASSERT_TRUE(LogIn(control));

    const int listener = ListeningOn("127.0.0.4");
    ASSERT_GE(listener, 0);
    const int own = LocalPort(listener);
    control.Send("PORT 127,0,0,4," + std::to_string(own / 256) + "," + std::to_string(own % 256) + "\r\nNOOP");
    EXPECT_EQ(control.Reply().substr(0, 3), "200") << "PORT: " << ReadFile(out);
    EXPECT_EQ(control.Reply().substr(0, 3), "200") << "NOOP";
    ExpectActiveDownload(control, listener);
}

// A server that writes its passive answer and the next reply at once: the answer reaches the client
// rewritten, the reply behind it unchanged, and the announced port leads to the server's data port (on its
// control address, whatever address the answer announces).
TEST(ServiceFtpScripted, AnAnswerSharingAWriteWithTheNextIsRewritten)
{
    const int dataListener = ListeningOn("127.0.0.1");
    ASSERT_GE(dataListener, 0);
    const int dataPort = LocalPort(dataListener);
    LoopbackListener control;
    std::thread server([&] {
        const int connection = WithReadTimeout(control.Accept());
        WriteAll(connection, "220 scripted\r\n");
        std::string received;
        while (received.find("PASV\r\n") == std::string::npos) {
            char buffer[256];
            const ssize_t n = read(connection, buffer, sizeof(buffer));
            if (n <= 0)
                break;
            received.append(buffer, static_cast<std::size_t>(n));
        }
        WriteAll(connection, "227 Entering Passive Mode (127,0,0,3," + std::to_string(dataPort / 256) + "," +
                                 std::to_string(dataPort % 256) + ").\r\n200 x\r\n");
        const int data = WithReadTimeout(accept4(dataListener, nullptr, nullptr, SOCK_CLOEXEC));
        if (data >= 0) {
            WriteAll(data, "through the data rule");
            close(data);
        }
        ReadToEnd(connection);
        close(connection);
    });

    TempFolder temp;
    const std::string rules = temp.Child("rules.xml");
    std::ofstream(rules) << FtpRule(control.Port());
    const std::string out = temp.Child("out.txt");
    {
        ServiceProcess service({"--data-dir", temp.GetPath(), "--rules", rules, "--log-level", "debug"}, out);
        const int input = WaitForNumber(out, std::regex("Endpoint \"tcp://127\\.0\\.0\\.2:(\\d+)\""));
        ASSERT_NE(input, 0) << ReadFile(out);
        const int client = WithReadTimeout(ConnectFrom("127.0.0.4", "127.0.0.2", static_cast<uint16_t>(input)));
        EXPECT_EQ(ReadExactly(client, 14), "220 scripted\r\n");
        WriteAll(client, "PASV\r\n");
        std::string answers;
        const std::regex expected("227 Entering Passive Mode \\(127,0,0,2,(\\d+),(\\d+)\\)\r\n200 x\r\n");
        std::smatch announced;
        while (!std::regex_match(answers, announced, expected) && answers.size() < 80) {
            const std::string more = ReadExactly(client, 1);
            if (more.empty())
                break;
            answers += more;
        }
        ASSERT_TRUE(std::regex_match(answers, announced, expected)) << answers << ReadFile(out);
        const int port = std::stoi(announced[1].str()) * 256 + std::stoi(announced[2].str());
        const int data = WithReadTimeout(ConnectFrom("127.0.0.4", "127.0.0.2", static_cast<uint16_t>(port)));
        EXPECT_EQ(ReadToEnd(data), "through the data rule");
        close(data);
        close(client);
    }
    server.join();
    close(dataListener);
}
