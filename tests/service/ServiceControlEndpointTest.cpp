// Where the control endpoint listens, what it refuses, and stopping with open connections.

#include "LoopbackServers.h"
#include "ServiceControlSupport.h"
#include "ScopedEnvironment.h"
#include "ServiceInstance.h"

#include <Korvane/Platform/Paths.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace KorvaneTest;

namespace {

// The service is expected in the folder of the test program itself, whatever the working directory
// is.
std::string ServiceProgram()
{
    return Korvane::Platform::GetExecutableFolder() + "/korvane-service";
}

// Asks for a real protocol answer, since a bare connect would also succeed with some other
// listener on the port.
bool AnswersAt(const std::string& endpoint)
{
    ProtocolClient call(endpoint, 5);
    kors__ServiceState state;
    return call(soap_call_kors__CheckState, state) == SOAP_OK;
}

// The first IPv4 address of an interface that is up and not loopback; "" when there is none.
std::string NonLoopbackAddress()
{
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return "";
    std::string found;
    // The loop ends at the first match because found is then no longer empty.
    for (const ifaddrs* entry = interfaces; entry != nullptr && found.empty(); entry = entry->ifa_next) {
        // An interface may have no address at all, so the null check has to come before the family
        // is read.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || (entry->ifa_flags & IFF_LOOPBACK) ||
            !(entry->ifa_flags & IFF_UP))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof text);
        found = text;
    }
    // The list belongs to this function. The address was copied as text, so nothing points into
    // the list any more.
    freeifaddrs(interfaces);
    return found;
}

std::string FileOf(const TempFolder& temp, const std::string& name, const std::string& content)
{
    const std::string path = temp.Child(name);
    // The temporary stream closes at the end of the statement, so the content is written before
    // the path is handed out.
    std::ofstream(path) << content;
    return path;
}

} // namespace

TEST(ServiceControlEndpoint, RefusesWhatIsNotLoopbackAndPortsItCannotBind)
{
    TempFolder temp;
    // Keeps its port bound while the rows run, which makes the last row fail on bind.
    LoopbackListener taken;
    const struct
    {
        std::string endpoint;
        int status;
        std::string line;
    } rows[] = {
        {"http://192.0.2.1:2901/", 2,
         "korvane-service: the control endpoint http://192.0.2.1:2901/ is not a loopback address: the protocol "
         "has no authentication"},
        {"http://korvane.example:2901/", 2,
         "korvane-service: the control endpoint http://korvane.example:2901/ is not a loopback address: the "
         "protocol has no authentication"},
        {"http://[::]:2901/", 2,
         "korvane-service: the control endpoint http://[::]:2901/ is not a loopback address: the protocol has no "
         "authentication"},
        {"https://127.0.0.1:2901/", 2, "korvane-service: the control endpoint https://127.0.0.1:2901/ is not an http URL"},
        {"http://127.0.0.1:99999/", 2, "korvane-service: the control endpoint http://127.0.0.1:99999/ has an invalid port"},
        {"http://localhost:0/", 2,
         "korvane-service: the control endpoint http://localhost:0/: port 0 needs a literal loopback address"},
        {"http://127.0.0.1:" + std::to_string(taken.Port()) + "/", 1,
         "korvane-service: could not listen on the control endpoint 127.0.0.1 port " + std::to_string(taken.Port()) +
             ": Address already in use"},
    };
    for (const auto& row : rows) {
        const std::string out = temp.Child("out.txt");
        EXPECT_EQ(RunService({"--data-dir", temp.GetPath(), "--endpoint", row.endpoint}, out), row.status)
            << row.endpoint;
        // Compares the whole output, so the service must print this one line and nothing else.
        EXPECT_EQ(ReadFile(out), row.line + "\n") << row.endpoint;
    }
}

TEST(ServiceControlEndpoint, LocalhostListensOnBothLoopbackAddressesAndNowhereElse)
{
    // The port is picked beforehand because localhost does not accept port 0, as the rows above
    // show.
    const int port = FreePort();
    ServiceInstance service({"--endpoint", "http://localhost:" + std::to_string(port) + "/"});
    EXPECT_TRUE(WaitForText(service.LogFile(), "Service control endpoint: http://localhost:" + std::to_string(port) + "/."))
        << ReadIfPresent(service.LogFile());
    // The same port must answer over IPv4 and IPv6, as localhost stands for both addresses.
    EXPECT_TRUE(AnswersAt("http://127.0.0.1:" + std::to_string(port) + "/"));
    EXPECT_TRUE(AnswersAt("http://[::1]:" + std::to_string(port) + "/"));
    // On a machine with no other interface there is nothing to try, and this part is left out.
    const std::string outside = NonLoopbackAddress();
    if (!outside.empty()) {
        const int probe = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, outside.c_str(), &address.sin_addr);
        // A listener on all interfaces would accept this connection, so the failure shows that
        // only loopback is bound.
        EXPECT_NE(connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << outside;
        close(probe);
    }
}

TEST(ServiceControlEndpoint, TheRegistryFileNamesTheEndpoint)
{
    TempFolder temp;
    const int port = FreePort();
    // The doubled backslashes are C++ escapes; the section in the file has single ones.
    const std::string registry = FileOf(temp, "registry.ini",
                                        "[SOFTWARE\\Korvane\\Service]\nInstanceEndpoint=http://127.0.0.1:" +
                                            std::to_string(port) + "/\n");
    // The child process takes its environment when it is started, so the variable is set just
    // before and removed right after. Services started by later tests then do not see it.
    setenv("KORVANE_REGISTRY_FILE", registry.c_str(), 1);
    const std::string out = temp.Child("out.txt");
    // No endpoint is given on the command line, so the one reported below must come from the
    // registry file.
    ServiceProcess service(ServiceProgram(), {"--data-dir", temp.GetPath()}, out);
    unsetenv("KORVANE_REGISTRY_FILE");
    EXPECT_TRUE(WaitForText(out, "Service control endpoint: http://127.0.0.1:" + std::to_string(port) + "/."))
        << ReadFile(out);
    EXPECT_TRUE(AnswersAt("http://127.0.0.1:" + std::to_string(port) + "/"));
    service.Signal(SIGTERM);
    EXPECT_EQ(service.WaitForExit(1.0), 0);
}

TEST(ServiceControlEndpoint, SigtermWithOpenConnectionsEndsWithinASecond)
{
    ServiceInstance service;
    // Three kinds of open connection: this client has had an answer, idle has sent nothing, and
    // midRequest has announced 100 bytes but sent only the 3 of "<a>". The service would wait for
    // the other 97 if the signal did not end it.
    ProtocolClient kept(service.Endpoint());
    kors__ServiceState state;
    ASSERT_EQ(kept(soap_call_kors__CheckState, state), SOAP_OK);
    const int idle = Connect(service.Port());
    const int midRequest = Connect(service.Port());
    ASSERT_TRUE(WriteAll(midRequest, "POST / HTTP/1.1\r\nContent-Length: 100\r\n\r\n<a>"));
    const auto start = std::chrono::steady_clock::now();
    // The client sockets are closed only after this, so the service has to end without any help
    // from its peers.
    EXPECT_EQ(service.Stop(1.0), 0) << service.Output();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    close(idle);
    close(midRequest);
}

// Without its configuration schema not even the default configuration can be had: one line, status 1,
// and no file in the data folder.
TEST(ServiceControlEndpoint, AMissingConfigurationSchemaEndsTheStartTouchingNothing)
{
    TempFolder temp;
    const std::string folder = Korvane::Platform::GetExecutableFolder();
    const std::string copy = temp.Child("korvane-service");
    // Copies the program with RuleSet.xsd alone, so ServiceConfiguration.xsd is the one schema not
    // beside it. The result is 0 only if both copies worked.
    ASSERT_EQ(std::system(("/bin/cp " + ServiceProgram() + " " + copy + " && /bin/cp " + folder + "/RuleSet.xsd " +
                           temp.GetPath())
                              .c_str()),
              0);
    // The copy's own folder has no libraries: they come from the build folder.
    const ScopedEnvironment libraries("LD_LIBRARY_PATH", folder.c_str());
    const std::string data = temp.Child("data");
    const std::string out = temp.Child("out.txt");
    // Port 0 with a literal address is accepted, so the start cannot fail on a port in use and
    // hide the error looked for here.
    ServiceProcess service(copy, {"--data-dir", data, "--endpoint", "http://127.0.0.1:0/", "--log-level", "error"}, out);
    EXPECT_EQ(service.WaitForExit(10), 1) << ReadFile(out);
    const std::string text = ReadFile(out);
    // Compares from the last line that starts with the program's name to the end of the output, so
    // earlier output is ignored but nothing may follow the message.
    EXPECT_EQ(text.substr(text.rfind("korvane-service: ")),
              "korvane-service: could not read the service configuration " + data +
                  "/Korvane/ServiceConfiguration.xml (is ServiceConfiguration.xsd beside the program?)\n")
        << text;
    EXPECT_EQ(ReadIfPresent(data + "/Korvane/ServiceConfiguration.xml"), "");
    EXPECT_EQ(ReadIfPresent(data + "/Korvane/RuleSet.xml"), "");
    EXPECT_EQ(ReadIfPresent(data + "/Korvane/StorageKey"), "");
}
