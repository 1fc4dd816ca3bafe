#include "LoopbackServers.h"
#include "ServiceProcess.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <string>

using namespace KorvaneTest;

namespace {

void Replace(std::string& text, const std::string& from, const std::string& to)
{
    for (std::string::size_type at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

// An installed tree stands on its own: its korvane-service loads the installed library, modules and
// schema (none from the build folder) and forwards the example rule set, failing over as it says. The
// example's fixed ports are replaced by free ones.
TEST(ServiceInstall, AnInstalledTreeForwardsTheExampleRuleSet)
{
    TempFolder temp;
    const std::string prefix = temp.Child("prefix");
    const std::string installLog = temp.Child("install.txt");
    ServiceProcess install(KORVANE_CMAKE_COMMAND, {"--install", KORVANE_BUILD_DIR, "--prefix", prefix}, installLog);
    ASSERT_EQ(install.WaitForExit(240), 0) << ReadFile(installLog);

    struct stat status;
    ASSERT_EQ(lstat((prefix + "/bin/korvane-service").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(access((prefix + "/lib/korvane/RuleSet.xsd").c_str(), R_OK), 0);
    EXPECT_EQ(access((prefix + "/lib/korvane/ServiceConfiguration.xsd").c_str(), R_OK), 0);
    EXPECT_EQ(access((prefix + "/lib/korvane/libKorLegacy.so").c_str(), R_OK), 0);
    EXPECT_NE(ReadFile(prefix + "/lib/systemd/system/korvane.service").find("ExecStart=" + prefix + "/bin/korvane-service "),
              std::string::npos);

    EchoServer echo;
    const int input = FreePort();
    std::string example = ReadFile(KORVANE_SOURCE_DIR "/examples/RuleSet.xml");
    Replace(example, "127.0.0.1:8080", "127.0.0.1:" + std::to_string(input));
    Replace(example, "127.0.0.1:8081", "127.0.0.1:" + std::to_string(RefusingPort()));
    Replace(example, "127.0.0.1:8082", "127.0.0.1:" + std::to_string(echo.Port()));
    const std::string rules = temp.Child("RuleSet.xml");
    std::ofstream(rules) << example;

    const std::string out = temp.Child("out.txt");
    ServiceProcess service(prefix + "/bin/korvane-service",
                           {"--data-dir", temp.GetPath(), "--rules", rules, "--endpoint", "http://127.0.0.1:0/"}, out);
    ASSERT_TRUE(WaitForText(out, "Server successfully started.")) << ReadFile(out);
    const int client = Connect(input);
    ASSERT_GE(client, 0) << ReadFile(out);
    ASSERT_TRUE(WriteAll(client, "through the installed tree"));
    EXPECT_EQ(ReadExactly(client, 26), "through the installed tree") << ReadFile(out);
    close(client);

    const std::string maps = ReadFile("/proc/" + std::to_string(service.GetProcessId()) + "/maps");
    EXPECT_NE(maps.find(prefix + "/lib/korvane/libKorvane.so"), std::string::npos);
    EXPECT_NE(maps.find(prefix + "/lib/korvane/libKorModInet.so"), std::string::npos);
    EXPECT_EQ(maps.find(KORVANE_BUILD_DIR "/bin/"), std::string::npos) << maps;

    service.Signal(SIGTERM);
    EXPECT_EQ(service.WaitForExit(5.0), 0) << ReadFile(out);
}
