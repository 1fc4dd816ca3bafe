#include "ServiceProcess.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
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

// The first number the pattern's group finds in the file once it is there; 0 when none came.
int WaitForNumber(const std::string& file, const std::regex& pattern)
{
    std::smatch found;
    std::string text;
    if (!Eventually([&] { return std::regex_search(text = Contents(file), found, pattern); }))
        return 0;
    return std::stoi(found[1].str());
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

} // namespace

// A real FTP server on 127.0.0.1 and curl as the client, which reaches it only through the service's input
// on 127.0.0.2. Unrewritten commands would fail: the server's passive answers announce 127.0.0.3, where
// nothing listens, and the server refuses an active command announcing another host than its peer.
TEST(ServiceFtp, FilesGoUpAndDownInActiveAndPassiveMode)
{
    TempFolder temp;
    const std::string served = temp.Child("served");
    ASSERT_EQ(mkdir(served.c_str(), 0700), 0);
    const std::string download = Payload(3 * 1024 * 1024 + 17, 131);
    const std::string upload = Payload(2 * 1024 * 1024 + 5, 197);
    std::ofstream(served + "/down.bin", std::ios::binary) << download;
    std::ofstream(temp.Child("up.bin"), std::ios::binary) << upload;

    const std::string ftpOut = temp.Child("ftp.txt");
    ServiceProcess ftpServer("/usr/bin/python3",
                             {"-m", "pyftpdlib", "-i", "127.0.0.1", "-p", "0", "-n", "127.0.0.3", "-w", "-d", served},
                             ftpOut);
    const int serverPort = WaitForNumber(ftpOut, std::regex("starting FTP server on 127\\.0\\.0\\.1:(\\d+)"));
    ASSERT_NE(serverPort, 0) << ReadFile(ftpOut);

    const std::string rules = temp.Child("rules.xml");
    std::ofstream(rules) << FtpRule(serverPort);
    const std::string out = temp.Child("out.txt");
    ServiceProcess service({"--data-dir", temp.GetPath(), "--rules", rules, "--log-level", "debug"}, out);
    const int input = WaitForNumber(out, std::regex("Endpoint \"tcp://127\\.0\\.0\\.2:(\\d+)\""));
    ASSERT_NE(input, 0) << ReadFile(out);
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
