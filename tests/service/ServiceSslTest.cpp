#include "OpenSslProcess.h"
#include "ServiceProcess.h"

#include "LoopbackSockets.h"
#include "TempFolder.h"
#include "StoredCertificates.h"
#include "TestCertificates.h"

#include <Korvane/Crypto.h>
#include <Korvane/SslCertificatesStorage.h>
#include <Korvane/String.h>

#include <Korvane/Platform/TextCodec.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace KorvaneTest;
using Korvane::Helpers::Crypto::X509Private;

namespace {

const int kWatchdogMilliseconds = 20000;

// The service's data folder laid out as the service keeps it, its certificate storage holding the test's
// certificates, and their PEM files for the openssl commands.
class SecuredServiceFolder
{
public:
    SecuredServiceFolder()
        : service(MakeRsaCertificate("Korvane Service Side")), client(MakeRsaCertificate("Openssl Client Side"))
    {
        const std::string serviceFolder = temp.Child("Korvane");
        mkdir(serviceFolder.c_str(), 0700);
        const std::string key(32, '\x5a');
        std::ofstream(serviceFolder + "/StorageKey", std::ios::binary) << key;
        chmod((serviceFolder + "/StorageKey").c_str(), 0600);
        Korvane::SslCertificatesStorage storage(Korvane::Platform::NativePathToWide(serviceFolder + "/SSL").c_str(),
                                                reinterpret_cast<const unsigned char*>(key.data()),
                                                static_cast<uint32_t>(key.size()));
        serviceId = Insert(storage, service);
        clientId = Insert(storage, client);
        for (const auto& file : {std::make_pair("service", &service), std::make_pair("client", &client)}) {
            std::ofstream(temp.Child(std::string(file.first) + ".pem")) << file.second->GetPem();
            std::ofstream(temp.Child(std::string(file.first) + ".key")) << file.second->GetKey().GetPem();
        }
    }

    // Starts the service with the rules; false when it did not report its start.
    bool StartService(const std::string& rules)
    {
        const std::string file = temp.Child("rules.xml");
        std::ofstream(file) << "<?xml version=\"1.0\"?><RuleSet Version=\"2.1\">" << rules << "</RuleSet>";
        log = temp.Child("service.txt");
        process.reset(new ServiceProcess({"--data-dir", temp.GetPath(), "--rules", file, "--log-level", "debug"}, log));
        for (int attempt = 0; attempt < kWatchdogMilliseconds / 20; ++attempt) {
            std::ifstream in(log);
            const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (content.find("Server successfully started.") != std::string::npos)
                return true;
            usleep(20000);
        }
        return false;
    }

    TempFolder temp;
    X509Private service;
    X509Private client;
    std::string serviceId;
    std::string clientId;
    std::string log;
    std::unique_ptr<ServiceProcess> process;

private:
    static std::string Insert(Korvane::SslCertificatesStorage& storage, const X509Private& certificate)
    {
        return Korvane::ConvertString(InsertCertificate(storage, certificate).c_str()).GetCStr();
    }
};

// A tunnel rule from one input to one destination; the tail makes its identifiers unique.
std::string Rule(char tail, const std::string& input, const std::string& destination)
{
    const auto escaped = [](std::string text) {
        for (std::size_t at = text.find('&'); at != std::string::npos; at = text.find('&', at + 1))
            text.replace(at, 1, "&amp;");
        return text;
    };
    const std::string uuid = "5E0C1A2B-3C4D-4E5F-8A9B-0C1D2E3F4A5";
    return "<TunnelRule Name=\"Secured " + std::string(1, tail) + "\" IsEnabled=\"true\" ErrorsTreatment=\"error\" Uuid=\"" +
           uuid + tail + "\"><FilterSet/><InputSet><Endpoint Uuid=\"" + uuid.substr(0, uuid.size() - 1) + "B" + tail +
           "\"><CombinedAddress ResourceIdentifier=\"" + escaped(input) +
           "\" IsAcceptor=\"true\"/></Endpoint></InputSet><DestinationSet><Endpoint Uuid=\"" +
           uuid.substr(0, uuid.size() - 1) + "C" + tail + "\"><CombinedAddress ResourceIdentifier=\"" +
           escaped(destination) + "\"/></Endpoint></DestinationSet></TunnelRule>";
}

std::string Loopback(uint16_t port)
{
    return "tcp://127.0.0.1:" + std::to_string(port);
}

// Printable, so that the line passes the openssl commands unchanged, and long enough to span reads.
std::string Line(const std::string& prefix, unsigned seed)
{
    std::string line = prefix;
    for (unsigned index = 0; index < 3000; ++index)
        line += static_cast<char>('a' + (index * 7 + seed + index / 26) % 26);
    return line + "\n";
}

// Accepts every connection the listener gets and answers the first line one of them sends.
bool AnswerFirstLine(LoopbackListener& listener, const std::string& answerPrefix)
{
    std::vector<pollfd> events{{listener.Handle(), POLLIN, 0}};
    std::vector<std::string> received(1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWatchdogMilliseconds);
    bool answered = false;
    while (!answered && std::chrono::steady_clock::now() < deadline && poll(events.data(), events.size(), 100) >= 0) {
        for (std::size_t index = 1; index < events.size(); ++index) {
            char buffer[4096];
            const ssize_t size = events[index].revents != 0 ? recv(events[index].fd, buffer, sizeof(buffer), 0) : 0;
            received[index].append(buffer, static_cast<std::size_t>(std::max<ssize_t>(size, 0)));
            const std::size_t end = received[index].find('\n');
            if (end != std::string::npos) {
                const std::string answer = answerPrefix + received[index].substr(0, end + 1);
                answered = send(events[index].fd, answer.data(), answer.size(), MSG_NOSIGNAL) ==
                           static_cast<ssize_t>(answer.size());
            }
        }
        if (events[0].revents != 0) {
            events.push_back(pollfd{listener.Accept(), POLLIN, 0});
            received.emplace_back();
        }
    }
    for (std::size_t index = 1; index < events.size(); ++index)
        close(events[index].fd);
    return answered;
}

// openssl s_client and s_server, each verifying the other end against one certificate, talk through a
// secured input and a secured destination of the service: s_client -> input (certificate required) ->
// plain hop -> destination (presenting its own) -> s_server.
TEST(ServiceSsl, OpensslClientAndServerTalkThroughSecuredInputAndDestination)
{
    SecuredServiceFolder folder;
    const std::string& temp = folder.temp.GetPath();
    OpenSslProcess server({"s_server", "-accept", "127.0.0.1:0", "-naccept", "1", "-cert", temp + "/service.pem",
                           "-key", temp + "/service.key", "-Verify", "1", "-CAfile", temp + "/client.pem",
                           "-verify_return_error"},
                          folder.temp.Child("s_server.txt"));
    ASSERT_TRUE(server.WaitForOutput("ACCEPT 127.0.0.1:")) << ReadFile(folder.temp.Child("s_server.txt"));
    ASSERT_TRUE(server.WaitForOutput("\n"));
    const std::string accepting = server.Seen().substr(server.Seen().find("ACCEPT 127.0.0.1:") + 17);
    const uint16_t serverPort = static_cast<uint16_t>(std::stoi(accepting));
    const uint16_t input = UnusedLoopbackPort();
    const uint16_t hop = UnusedLoopbackPort();
    ASSERT_TRUE(folder.StartService(
        Rule('1', Loopback(input) + "?certificate=" + folder.serviceId + "&remote_certificate=" + folder.clientId,
             Loopback(hop)) +
        Rule('2', Loopback(hop),
             Loopback(serverPort) + "?certificate=" + folder.clientId + "&remote_certificate=" + folder.serviceId)))
        << ReadFile(folder.log);

    OpenSslProcess client({"s_client", "-connect", "127.0.0.1:" + std::to_string(input), "-cert", temp + "/client.pem",
                           "-key", temp + "/client.key", "-CAfile", temp + "/service.pem", "-verify_return_error",
                           "-quiet"},
                          folder.temp.Child("s_client.txt"));
    const std::string up = Line("up:", 1);
    client.Send(up);
    EXPECT_TRUE(server.WaitForOutput(up)) << ReadFile(folder.log) << ReadFile(folder.temp.Child("s_client.txt"));
    const std::string down = Line("down:", 2);
    server.Send(down);
    EXPECT_TRUE(client.WaitForOutput(down)) << ReadFile(folder.log) << ReadFile(folder.temp.Child("s_server.txt"));
    EXPECT_EQ(std::string::npos, client.Seen().find(up)) << "nothing comes back that was not sent";
}

// A client that connects to a secured input and never speaks holds up no one: a stock s_client, which
// verifies nothing and keeps OpenSSL's default security level, is served by the anonymous certificate
// meanwhile.
TEST(ServiceSsl, SilentClientDoesNotDelayTheNextOneAtAnAnonymousInput)
{
    SecuredServiceFolder folder;
    LoopbackListener destination;
    const uint16_t input = UnusedLoopbackPort();
    ASSERT_TRUE(folder.StartService(Rule('3', Loopback(input) + "?certificate=anonymous", Loopback(destination.Port()))))
        << ReadFile(folder.log);
    const int silent = ConnectToLoopback(input);
    OpenSslProcess client({"s_client", "-connect", "127.0.0.1:" + std::to_string(input), "-quiet"},
                          folder.temp.Child("s_client.txt"));
    const std::string line = Line("hello:", 3);
    client.Send(line);
    EXPECT_TRUE(AnswerFirstLine(destination, "answer to ")) << ReadFile(folder.log);
    EXPECT_TRUE(client.WaitForOutput("answer to " + line)) << ReadFile(folder.temp.Child("s_client.txt"));
    char byte;
    EXPECT_EQ(-1, recv(silent, &byte, 1, MSG_DONTWAIT)) << "the silent client is still waited for";
    close(silent);
}

} // namespace
