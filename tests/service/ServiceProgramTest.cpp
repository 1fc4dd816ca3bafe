#include "ServiceProcess.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <thread>

using namespace KorvaneTest;

namespace {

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

TEST(ServiceProgram, AnswersHelpVersionAndRefusesBadOptions)
{
    TempFolder temp;
    const std::string out = temp.Child("out.txt");
    EXPECT_EQ(RunService({"--help"}, out), 0);
    EXPECT_NE(ReadFile(out).find("--data-dir DIR"), std::string::npos);
    EXPECT_EQ(RunService({"--version"}, out), 0);
    EXPECT_EQ(ReadFile(out).rfind("korvane-service ", 0), 0u);
    EXPECT_EQ(RunService({"--frobnicate"}, out), 2);
    EXPECT_EQ(ReadFile(out), "korvane-service: unknown option --frobnicate (try --help)\n");
    EXPECT_EQ(RunService({"--data-dir", temp.GetPath(), "--log-level", "loud"}, out), 2);
    EXPECT_EQ(ReadFile(out), "korvane-service: unknown log level loud\n");
}

TEST(ServiceProgram, AMalformedRuleSetIsOneLineAndStatusTwo)
{
    TempFolder temp;
    const std::string rules = temp.Child("rules.xml");
    { std::ofstream(rules) << "<RuleSet Version=\"2.1\"><Nonsense/></RuleSet>"; }
    const std::string out = temp.Child("out.txt");
    EXPECT_EQ(RunService({"--data-dir", temp.GetPath(), "--rules", rules}, out), 2);
    const std::string text = ReadFile(out);
    EXPECT_EQ(text.rfind("korvane-service: could not load the rule set " + rules + ": ", 0), 0u) << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line: " << text;
}

TEST(ServiceProgram, StartsWithoutRulesAndStopsOnSignals)
{
    for (int signal : {SIGTERM, SIGINT}) {
        TempFolder temp;
        const std::string out = temp.Child("out.txt");
        ServiceProcess service({"--data-dir", temp.GetPath(), "--log-level", "debug"}, out);
        ASSERT_TRUE(WaitForText(out, "Server successfully started.")) << ReadFile(out);
        EXPECT_NE(ReadFile(out).find("starting with an empty rule set"), std::string::npos);
        service.Signal(signal);
        EXPECT_EQ(service.WaitForExit(1.0), 0) << ReadFile(out);
        EXPECT_NE(ReadFile(out).find("Server successfully stopped."), std::string::npos);

        struct stat status;
        ASSERT_EQ(stat((temp.GetPath() + "/Korvane").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0700u);
        ASSERT_EQ(stat((temp.GetPath() + "/Korvane/StorageKey").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        EXPECT_EQ(status.st_size, 32);
    }
}
