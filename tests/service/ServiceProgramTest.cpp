#include "LoopbackServers.h"
#include "ServiceProcess.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace KorvaneTest;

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

// What a new user gets wrong first: each case ends with its one line and its status, never a signal, or
// runs on with its line in the log.
TEST(ServiceProgram, BadInputGivesItsLineAndStatus)
{
    TempFolder temp;
    const std::string folder = temp.Child("folder");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string plainFile = temp.Child("plain.xml");
    { std::ofstream(plainFile) << "<RuleSet Version=\"2.1\"/>"; }
    const std::string unreadable = temp.Child("unreadable.xml");
    { std::ofstream(unreadable) << "<RuleSet Version=\"2.1\"/>"; }
    ASSERT_EQ(chmod(unreadable.c_str(), 0), 0);
    const bool isRoot = geteuid() == 0;

    const int kRuns = -1;
    struct Row
    {
        const char* name;
        std::string rules;     // the --rules argument
        int status;            // kRuns: starts and stops on SIGTERM with 0
        std::string line;
    } rows[] = {
        {"a folder", folder, 2, "korvane-service: cannot read rule set " + folder + ": Is a directory\n"},
        {"a missing file", temp.Child("no-such-file.xml"), 2,
         "korvane-service: cannot read rule set " + temp.Child("no-such-file.xml") + ": No such file or directory\n"},
        {"a file as a folder", plainFile + "/inner.xml", 2,
         "korvane-service: cannot read rule set " + plainFile + "/inner.xml: Not a directory\n"},
        {"a read error after the open", "/proc/self/mem", 2,
         "korvane-service: cannot read rule set /proc/self/mem: Input/output error\n"},
        {"no read permission", isRoot ? std::string() : unreadable, 2,
         "korvane-service: cannot read rule set " + unreadable + ": Permission denied\n"},
    };
    for (const Row& row : rows) {
        if (row.rules.empty())
            continue;  // root reads every file
        const std::string out = temp.Child("out.txt");
        if (row.status == kRuns) {
            ServiceProcess service({"--data-dir", temp.GetPath(), "--rules", row.rules}, out);
            EXPECT_TRUE(WaitForText(out, "Server successfully started.")) << row.name << ": " << ReadFile(out);
            EXPECT_NE(ReadFile(out).find(row.line), std::string::npos) << row.name << ": " << ReadFile(out);
            service.Signal(SIGTERM);
            EXPECT_EQ(service.WaitForExit(5.0), 0) << row.name;
            continue;
        }
        EXPECT_EQ(RunService({"--data-dir", temp.GetPath(), "--rules", row.rules}, out), row.status) << row.name;
        EXPECT_EQ(ReadFile(out), row.line) << row.name;
    }
}

// With the log in a file, the failure line is written there as well as to standard error.
TEST(ServiceProgram, FailureLineReachesTheLogFile)
{
    TempFolder temp;
    const std::string out = temp.Child("out.txt");
    const std::string log = temp.Child("service.log");
    const std::string rules = temp.Child("missing.xml");
    EXPECT_EQ(RunService({"--data-dir", temp.GetPath(), "--rules", rules, "--log-file", log}, out), 2);
    EXPECT_EQ(ReadFile(out), "korvane-service: cannot read rule set " + rules + ": No such file or directory\n");
    EXPECT_NE(ReadFile(log).find("cannot read rule set " + rules + ": No such file or directory"), std::string::npos)
        << ReadFile(log);
}
