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
        // The start-up migration writes the empty rule set and the default configuration of a new folder.
        const std::string written = ReadFile(temp.GetPath() + "/Korvane/RuleSet.xml");
        EXPECT_NE(written.find("<RuleSet Version=\"2.1\""), std::string::npos) << written;
        EXPECT_EQ(written.find("Rule "), std::string::npos) << written;
        EXPECT_NE(ReadFile(temp.GetPath() + "/Korvane/ServiceConfiguration.xml").find("<ServerState>started"),
                  std::string::npos);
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
// runs on with its line in the log. Identifiers that cannot be read name their rule.
TEST(ServiceProgram, BadInputGivesItsLineAndStatus)
{
    TempFolder temp;
    const std::string folder = temp.Child("folder");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    auto ruleSet = [&temp](const std::string& name, const std::string& content) {
        const std::string path = temp.Child(name);
        std::ofstream(path) << content;
        return path;
    };
    auto oneRule = [&](const std::string& name, const std::string& input, const std::string& destination) {
        return ruleSet(name, "<?xml version=\"1.0\"?><RuleSet Version=\"2.1\">" +
                                 Rule("0001", true, input, {destination}) + "</RuleSet>");
    };
    const std::string plainFile = ruleSet("plain.xml", "<RuleSet Version=\"2.1\"/>");
    const std::string unreadable = ruleSet("unreadable.xml", "<RuleSet Version=\"2.1\"/>");
    ASSERT_EQ(chmod(unreadable.c_str(), 0), 0);
    const bool isRoot = geteuid() == 0;
    const std::string listening = "tcp://127.0.0.1:" + std::to_string(FreePort()) + "?adapter=loopback";
    const std::string refusing = "tcp://127.0.0.1:" + std::to_string(RefusingPort());
    const std::string rule = "rule \"Forward 0001\" (8D4C2B1A-6E5F-4A3B-9C8D-7E6F5A4B0001): ";
    const std::string unknown = "Could not deduce protocol for endpoint address from resource identifier.";
    const std::string unparsable =
        "Could not parse XML-string with rule set, string has invalid format, invalid text encoding or empty.";

    const int kRuns = -1;
    const int kEngineStopped = -2;
    struct Row
    {
        const char* name;
        std::string rules;     // the --rules argument; empty: the row does not apply here
        int status;            // kRuns: starts, and stops on SIGTERM with 0; kEngineStopped: the same with
                               // the engine left stopped, so that the rules can be mended over the protocol
        std::string line;      // the whole output for status 2 (or its start), else a line of the log
    } rows[] = {
        {"a folder", folder, 2, "korvane-service: cannot read rule set " + folder + ": Is a directory"},
        {"a missing file", temp.Child("no-such-file.xml"), 2,
         "korvane-service: cannot read rule set " + temp.Child("no-such-file.xml") + ": No such file or directory"},
        {"a file as a folder", plainFile + "/inner.xml", 2,
         "korvane-service: cannot read rule set " + plainFile + "/inner.xml: Not a directory"},
        {"a read error after the open", "/proc/self/mem", 2,
         "korvane-service: cannot read rule set /proc/self/mem: Input/output error"},
        {"no read permission", isRoot ? std::string() : unreadable, 2,
         "korvane-service: cannot read rule set " + unreadable + ": Permission denied"},
        {"an unknown scheme in an input", oneRule("scheme-in.xml", "foo://127.0.0.1:21400", refusing),
         kEngineStopped, "Error: The engine did not start: " + rule + "foo://127.0.0.1:21400: " + unknown},
        {"an IPv6 input", oneRule("ipv6-in.xml", "tcp://[::1]:21400", refusing), kEngineStopped,
         "Error: The engine did not start: " + rule + "tcp://[::1]:21400: Format is invalid."},
        {"an unknown scheme in a destination", oneRule("scheme-out.xml", listening, "foo://127.0.0.1:21400"), kRuns,
         "Error: " + rule + "foo://127.0.0.1:21400: " + unknown},
        {"a proxy password stays out of the line",
         oneRule("proxy-out.xml", listening, "tcp://127.0.0.1:1?proxy=http://user:secret@127.0.0.1"), kRuns,
         "Error: " + rule + "tcp://127.0.0.1:1?proxy=http://user@127.0.0.1: Format is invalid."},
        {"malformed XML", ruleSet("malformed.xml", "<RuleSet Version=\"2.1\">\n<TunnelRule>\n</RuleSet>"), 2,
         "korvane-service: could not load the rule set " + temp.Child("malformed.xml") + ": " + unparsable +
             " (line 3, column 11: Opening and ending tag mismatch: TunnelRule line 2 and RuleSet)"},
        {"a text node above the parser's limit",
         ruleSet("huge.xml", "<RuleSet Version=\"2.1\">" + std::string(11 * 1024 * 1024, 'x') + "</RuleSet>"), 2,
         "korvane-service: could not load the rule set " + temp.Child("huge.xml") + ": " + unparsable +
             " (line 1, column "},
        {"port 70000", oneRule("port.xml", listening, "tcp://127.0.0.1:70000"), kRuns,
         "Warning: " + rule + "tcp://127.0.0.1:70000: the port 70000 is above 65535 and reads as 65535."},
    };
    int rowNumber = 0;
    for (const Row& row : rows) {
        if (row.rules.empty())
            continue;  // root reads every file
        const std::string out = temp.Child("out" + std::to_string(++rowNumber) + ".txt");
        // A folder of its own: the first start of a folder is what starts the engine.
        const std::string data = temp.Child("data" + std::to_string(rowNumber));
        if (row.status == kRuns || row.status == kEngineStopped) {
            ServiceProcess service({"--data-dir", data, "--rules", row.rules}, out);
            EXPECT_TRUE(WaitForText(out, row.status == kRuns ? "Server successfully started." : "is running with"))
                << row.name << ": " << ReadFile(out);
            EXPECT_NE(ReadFile(out).find(row.line + "\n"), std::string::npos) << row.name << ": " << ReadFile(out);
            EXPECT_EQ(ReadFile(out).find("secret"), std::string::npos) << row.name;
            service.Signal(SIGTERM);
            EXPECT_EQ(service.WaitForExit(5.0), 0) << row.name;
            continue;
        }
        EXPECT_EQ(RunService({"--data-dir", data, "--rules", row.rules}, out), row.status) << row.name;
        // Before the engine starts, nothing else is written: libxml2's own output included.
        const std::string text = ReadFile(out);
        EXPECT_EQ(text.rfind(row.line, 0), 0u) << row.name << ": " << text;
        EXPECT_EQ(text.find('\n'), text.size() - 1) << row.name << ": one line: " << text;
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

// Rule-set files written by other tools: a byte-order mark, UTF-16 with its NUL bytes.
TEST(ServiceProgram, ReadsRuleSetFilesInEveryEncodingOfXml)
{
    const std::string xml = "<RuleSet Version=\"2.1\"><TunnelRule Name=\"M\xc3\xbcller\" IsEnabled=\"false\" "
                            "ErrorsTreatment=\"error\" Uuid=\"u\"><FilterSet/><InputSet/><DestinationSet/></TunnelRule>"
                            "</RuleSet>";
    std::string utf16 = "\xff\xfe";
    for (std::size_t i = 0; i < xml.size(); ++i) {
        if (xml.compare(i, 2, "\xc3\xbc") == 0) {
            utf16 += std::string("\xfc\0", 2);
            ++i;
        } else {
            utf16 += std::string(1, xml[i]) + std::string(1, '\0');
        }
    }
    for (const std::string& bytes : {"\xef\xbb\xbf" + xml, utf16}) {
        TempFolder temp;
        const std::string rules = temp.Child("rules.xml");
        { std::ofstream(rules, std::ios::binary) << bytes; }
        const std::string out = temp.Child("out.txt");
        ServiceProcess service({"--data-dir", temp.GetPath(), "--rules", rules}, out);
        ASSERT_TRUE(WaitForText(out, "Korvane service is running with")) << ReadFile(out);
        service.Signal(SIGTERM);
        EXPECT_EQ(service.WaitForExit(1.0), 0) << ReadFile(out);
    }
}
