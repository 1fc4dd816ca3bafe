// The operations of the service-control protocol against the real korvane-service: results and effects.

#include "FakeIgd.h"
#include "LoopbackServers.h"
#include "ScopedEnvironment.h"
#include "ServiceControlSupport.h"
#include "ServiceInstance.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace KorvaneTest;

namespace {

// Both ends are on 127.0.0.1. Tests count on Rule naming the result "Forward " and the tail, as in
// "Forward 0001", when they rename it or compare names.
std::string Forward(const std::string& tail, bool enabled, int input, int destination)
{
    return Rule(tail, enabled, "tcp://127.0.0.1:" + std::to_string(input) + "?adapter=loopback",
                {"tcp://127.0.0.1:" + std::to_string(destination)});
}

// An open connection is not enough: the five bytes must come back, which takes a listening tunnel
// and an echo server behind it. A refused connection gives false, with nothing to close.
bool Passes(int input)
{
    const int client = Connect(input);
    if (client < 0)
        return false;
    const bool echoed = WriteAll(client, "hello") && ReadExactly(client, 5) == "hello";
    close(client);
    return echoed;
}

std::vector<std::wstring> Uuids(std::initializer_list<const char*> tails)
{
    std::vector<std::wstring> uuids;
    for (const char* tail : tails)
        uuids.push_back(RuleUuid(tail));
    return uuids;
}

} // namespace

// One rule on one port goes through update, disable, enable, delete, stop, start and a new
// process. Since the port and the echo server stay the same, each change in Passes comes from the
// step before it.
TEST(ServiceControl, RulesAreStoredSavedAndDriveTheEngine)
{
    TempFolder data;
    EchoServer echo;
    const int input = FreePort();
    std::string rule = Forward("0001", true, input, echo.Port());
    // The 12 is the length of "Forward 0001". The new name has letters of two, three and four
    // bytes in UTF-8, so a conversion that handles only the shorter forms fails here. If Rule
    // named it otherwise, find would give npos and replace would throw.
    rule.replace(rule.find("Forward 0001"), 12, "é 中 😀");
    {
        ServiceInstance service(data.GetPath(), {});
        ProtocolClient call(service.Endpoint());
        Update(call, rule);

        // The update is checked in three places: the set the service serves, the file it saved and
        // the traffic it carries.
        const Korvane::RuleSet served = FetchRuleSet(call);
        EXPECT_EQ(TunnelNames(served), std::vector<std::wstring>{L"é 中 😀"});
        EXPECT_EQ(TunnelNames(LoadRuleSet(service.RulesFile())), std::vector<std::wstring>{L"é 中 😀"});
        struct stat status;
        ASSERT_EQ(stat(service.RulesFile().c_str(), &status), 0);
        // The mask drops the file type bits that st_mode also holds; what is left must let the
        // owner alone read and write.
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        EXPECT_TRUE(Passes(input)) << service.Output();

        kors__DisableRulesResult disabled;
        ASSERT_EQ(call(soap_call_kors__DisableRules, Uuids({"0001"}), disabled), SOAP_OK) << call.Fault();
        EXPECT_FALSE(Passes(input));
        // A disabled rule stays in the set with its flag off, so index 0 is still valid here.
        EXPECT_FALSE(FetchRuleSet(call).GetTunnels()[0].IsEnabled());
        kors__EnableRulesResult enabled;
        ASSERT_EQ(call(soap_call_kors__EnableRules, Uuids({"0001"}), enabled), SOAP_OK) << call.Fault();
        EXPECT_TRUE(Passes(input));

        kors__DeleteRulesResult deleted;
        ASSERT_EQ(call(soap_call_kors__DeleteRules, Uuids({"0001"}), deleted), SOAP_OK) << call.Fault();
        EXPECT_FALSE(Passes(input));
        EXPECT_EQ(FetchRuleSet(call).GetSize(), 0u);
        // The deletion must reach the file too, or the rule would be back after the next start.
        EXPECT_EQ(LoadRuleSet(service.RulesFile()).GetSize(), 0u);

        // The rule goes back in before Stop; without it Passes would be false whether the engine
        // stopped or not.
        Update(call, rule);
        EXPECT_TRUE(Passes(input));
        // Starts as false, so that the true expected below can only come from the answer.
        bool result = false;
        ASSERT_EQ(call(soap_call_kors__Stop, result), SOAP_OK) << call.Fault();
        EXPECT_TRUE(result);
        EXPECT_FALSE(Passes(input));
        EXPECT_FALSE(FetchState(call).isStarted);
        // Stopping a stopped engine is still answered with true: the result tells that the engine
        // is stopped, not that this call stopped it.
        ASSERT_EQ(call(soap_call_kors__Stop, result), SOAP_OK);
        EXPECT_TRUE(result) << "already stopped";
        ASSERT_EQ(call(soap_call_kors__IsStarted, result), SOAP_OK);
        EXPECT_FALSE(result);
        ASSERT_EQ(call(soap_call_kors__Start, result), SOAP_OK) << call.Fault();
        EXPECT_TRUE(result);
        EXPECT_TRUE(Passes(input));
        ASSERT_EQ(call(soap_call_kors__IsStarted, result), SOAP_OK);
        EXPECT_TRUE(result);
        // This ends the process, unlike the protocol's Stop above. It has to come before the
        // second instance, which uses the same data folder.
        EXPECT_EQ(service.Stop(), 0) << service.Output();
    }
    // No rules are sent to this instance: the name and the running tunnel must both come from what
    // the first one left in the folder.
    ServiceInstance again(data.GetPath(), {});
    ProtocolClient call(again.Endpoint());
    EXPECT_EQ(TunnelNames(FetchRuleSet(call)), std::vector<std::wstring>{L"é 中 😀"});
    EXPECT_TRUE(Passes(input)) << again.Output();
}

// Each rule here is disabled, so no port has to be served and only the stored set matters.
TEST(ServiceControl, UpdatesReplaceByUuidAndRefuseBadRuleSets)
{
    ServiceInstance service;
    ProtocolClient call(service.Endpoint());
    // Only a port number: no server listens on it.
    const int echo = FreePort();
    Update(call, Forward("0001", false, FreePort(), echo) + Forward("0002", false, FreePort(), echo));
    std::string renamed = Forward("0001", false, FreePort(), echo);
    renamed.replace(renamed.find("Forward 0001"), 12, "Renamed");
    // The update merges by UUID. The store holds 0001 and 0002 and the document brings 0001 and
    // 0003: 0001 is replaced in its place, 0002 stays though the document leaves it out, and 0003
    // goes to the end.
    Update(call, renamed + Forward("0003", false, FreePort(), echo));
    EXPECT_EQ(TunnelNames(FetchRuleSet(call)),
              (std::vector<std::wstring>{L"Renamed", L"Forward 0002", L"Forward 0003"}));

    // Taken after the last real change. The calls from here on are refused or have nothing to do,
    // so the time and the file must both be the same at the end.
    const kors__ServiceState before = FetchState(call);
    const std::string file = ReadIfPresent(service.RulesFile());
    // A UUID may come again in a later update, where it replaces the rule, but not twice in one
    // document. An empty rule set is accepted and, because updates merge, removes nothing.
    struct Row
    {
        const char* name;
        std::string xml;
        int status;
    } rows[] = {
        {"not XML", "<RuleSet", SOAP_CLI_FAULT},
        {"not a rule set", "<RuleSet Version=\"2.1\"><Nonsense/></RuleSet>", SOAP_CLI_FAULT},
        {"a UUID twice", RuleSetXml(Forward("0004", false, FreePort(), echo) + Forward("0004", false, FreePort(), echo)),
         SOAP_CLI_FAULT},
        {"empty rule set", RuleSetXml(""), SOAP_OK},
    };
    for (const Row& row : rows) {
        kors__UpdateRulesResult result;
        EXPECT_EQ(call(soap_call_kors__UpdateRules, Wide(row.xml), result), row.status) << row.name;
    }
    kors__DeleteRulesResult deleted;
    // A UUID that no rule has, or an empty list, is no error: the call succeeds and leaves the
    // rule set time alone.
    EXPECT_EQ(call(soap_call_kors__DeleteRules, Uuids({"9999"}), deleted), SOAP_OK);
    EXPECT_EQ(call(soap_call_kors__DeleteRules, std::vector<std::wstring>(), deleted), SOAP_OK);
    kors__EnableRulesResult enabled;
    EXPECT_EQ(call(soap_call_kors__EnableRules, Uuids({"9999"}), enabled), SOAP_OK);
    EXPECT_EQ(FetchState(call).ruleSetTime, before.ruleSetTime) << "nothing changed";
    EXPECT_EQ(ReadIfPresent(service.RulesFile()), file);
}

// Follows the times and the log size in the service state, which tell a client that there is
// something new to fetch. The steps build on each other: the rules of the loop are still stored
// when the engine is made to fail.
TEST(ServiceControl, StateTimesGrowWithChangesAndLogRecordsFollowTheLogSize)
{
    ServiceInstance service;
    ProtocolClient call(service.Endpoint());
    // The endpoint answers while the server still loads its modules: a moment before it has started.
    kors__ServiceState first = FetchState(call);
    // Waits at most 500 times 10 ms, about five seconds, and then lets the expectation below
    // report a server that never started.
    for (int attempt = 0; attempt < 500 && !first.isStarted; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        first = FetchState(call);
    }
    EXPECT_GT(first.ruleSetTime, 0);
    EXPECT_TRUE(first.isStarted);
    FetchRuleSet(call);
    EXPECT_EQ(FetchState(call).ruleSetTime, first.ruleSetTime) << "reads change nothing";

    int64_t last = first.ruleSetTime;
    // Stores the tails 0000 to 0004. The time must grow strictly with each update, so two quick
    // updates may not share one value.
    for (int i = 0; i < 5; ++i) {
        Update(call, Forward("000" + std::to_string(i), false, FreePort(), FreePort()));
        const int64_t now = FetchState(call).ruleSetTime;
        EXPECT_GT(now, last);
        last = now;
    }

    // An engine that fails to start writes an Error record.
    const kors__ServiceState beforeError = FetchState(call);
    // More than a second passes, so that the new error time is greater even if times are kept in
    // whole seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    bool result = true;
    // The engine is stopped first, so that the Start below has to open the rules afresh and meets
    // the bad one.
    ASSERT_EQ(call(soap_call_kors__Stop, result), SOAP_OK);
    // The empty input address is accepted by the update, which checks for SOAP_OK, and only shows
    // when the engine starts.
    Update(call, Rule("00E0", true, "", {"tcp://127.0.0.1:1"}));
    // An engine that does not start is no fault of the call: the status is SOAP_OK and the failure
    // is in the result.
    ASSERT_EQ(call(soap_call_kors__Start, result), SOAP_OK) << call.Fault();
    EXPECT_FALSE(result);
    const kors__ServiceState afterError = FetchState(call);
    EXPECT_GT(afterError.errorTime, beforeError.errorTime);
    EXPECT_FALSE(afterError.isStarted);

    const kors__ServiceState before = FetchState(call);
    kors__DeleteRulesResult deleted;
    // With 00E0 gone the engine can start again. 0001 comes from the loop above, so two rules are
    // really deleted and the record must count 2.
    ASSERT_EQ(call(soap_call_kors__DeleteRules, Uuids({"00E0", "0001"}), deleted), SOAP_OK);
    ASSERT_EQ(call(soap_call_kors__Start, result), SOAP_OK);
    const kors__ServiceState after = FetchState(call);
    ASSERT_GT(after.logSize, before.logSize);
    // The growth of the log size is the number of new records: from 20 to 24 it would be 4, and
    // asking for 4 gives just those. The first is then the deletion and the last is the start.
    const unsigned int added = static_cast<unsigned int>(after.logSize - before.logSize);
    kors__GetLogRecordsResponse records;
    ASSERT_EQ(call(soap_call_kors__GetLogRecords, added, records), SOAP_OK) << call.Fault();
    ASSERT_EQ(records.getLogRecordsResult.size(), added);
    EXPECT_EQ(records.getLogRecordsResult.front().message, "Rules deleted: 2 rules.");
    EXPECT_EQ(records.getLogRecordsResult.front().level, 3u);
    EXPECT_EQ(records.getLogRecordsResult.back().message, "The engine was started on request.");

    // Oldest first, the whole log when fewer are there than asked for.
    ASSERT_EQ(call(soap_call_kors__GetLogRecords, 100000u, records), SOAP_OK);
    // Holds only while reading the log adds no record of its own.
    EXPECT_EQ(records.getLogRecordsResult.size(), after.logSize);
    bool sawError = false;
    for (const kors__LogRecord& record : records.getLogRecordsResult) {
        EXPECT_EQ(record.time.size(), 27u) << record.time;
        // The text has to begin with these words; what follows them is left open.
        sawError = sawError || (record.level == 5 && record.message.find("The engine did not start") == 0);
    }
    EXPECT_TRUE(sawError);
    EXPECT_EQ(records.getLogRecordsResult.back().message, "The engine was started on request.");
}

TEST(ServiceControl, LogLevelsAdaptersMigrateAndUpnp)
{
    ServiceInstance service;
    ProtocolClient call(service.Endpoint());
    struct Row
    {
        kors__LogLevel set;
        kors__LogLevel read;
    } rows[] = {{LOG_LEVEL_ERROR, LOG_LEVEL_ERROR},
                {LOG_LEVEL_WARN, LOG_LEVEL_WARN},
                {LOG_LEVEL_DEBUG, LOG_LEVEL_DEBUG},
                {LOG_LEVEL_INFO, LOG_LEVEL_INFO}};
    // The table ends with the information level, so the later steps run at that level.
    for (const Row& row : rows) {
        kors__SetLogLevelResult set;
        ASSERT_EQ(call(soap_call_kors__SetLogLevel, row.set, set), SOAP_OK) << call.Fault();
        kors__LogLevel level = LOG_LEVEL_ERROR;
        ASSERT_EQ(call(soap_call_kors__GetLogLevel, level), SOAP_OK);
        EXPECT_EQ(level, row.read);
    }

    kors__GetNetworkAdaptersResponse adapters;
    ASSERT_EQ(call(soap_call_kors__GetNetworkAdapters, adapters), SOAP_OK) << call.Fault();
    // Two entries have fixed places, "all" and then "loopback". A machine with no other adapter
    // gives exactly these two, and the loop below does nothing.
    ASSERT_GE(adapters.getNetworkAdaptersResult.size(), 2u);
    EXPECT_EQ(adapters.getNetworkAdaptersResult[0].id, "all");
    EXPECT_EQ(adapters.getNetworkAdaptersResult[0].name, "All network adapters");
    EXPECT_EQ(adapters.getNetworkAdaptersResult[0].ipAddress, "*");
    EXPECT_EQ(adapters.getNetworkAdaptersResult[1].id, "loopback");
    EXPECT_EQ(adapters.getNetworkAdaptersResult[1].ipAddress, "127.0.0.1");
    for (std::size_t i = 2; i < adapters.getNetworkAdaptersResult.size(); ++i)
        EXPECT_EQ(adapters.getNetworkAdaptersResult[i].id, adapters.getNetworkAdaptersResult[i].name);

    const std::string rules = ReadIfPresent(service.RulesFile());
    bool migrated = false;
    ASSERT_EQ(call(soap_call_kors__Migrate, migrated), SOAP_OK);
    EXPECT_TRUE(migrated);
    // Migrate reports success on a folder that needs no change, and the rules file must keep its
    // content.
    EXPECT_EQ(ReadIfPresent(service.RulesFile()), rules);

    // The steady clock is not moved by changes to the system time. Without a router the answer
    // must still come within a second, as a client waits for it.
    const auto start = std::chrono::steady_clock::now();
    kors__UpnpStatus upnp;
    // Set to the opposite of what is expected, so the check proves that the answer filled it in.
    upnp.isDeviceExist = true;
    ASSERT_EQ(call(soap_call_kors__GetUpnpStatus, upnp), SOAP_OK);
    EXPECT_FALSE(upnp.isDeviceExist);
    EXPECT_EQ(upnp.externalIp, "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

// Three runs share one data folder. The first leaves the engine stopped and the level at warning,
// the second finds that and leaves it started with "information" saved, and the third gets another
// level from its command line.
TEST(ServiceControl, ARestartKeepsServerStateAndLevelButNotTheRunsOptions)
{
    TempFolder data;
    // Warnings and errors only: the log will not name the port.
    const std::vector<std::string> endpoint = {"--endpoint", "http://127.0.0.1:" + std::to_string(FreePort()) + "/"};
    const std::string configuration = data.Child("Korvane/ServiceConfiguration.xml");
    // The first form's certificate folder becomes the configured one.
    ASSERT_EQ(mkdir(data.Child("Korvane").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(data.Child("Korvane/SSL").c_str(), 0700), 0);
    std::ofstream(data.Child("Korvane/SSL/kept.cer")) << "kept";
    {
        ServiceInstance service(data.GetPath(), {});
        EXPECT_EQ(ReadIfPresent(data.Child("Korvane/CertificatesStorage/kept.cer")), "kept");
        // The old folder must be gone, so the certificates were moved and not copied.
        EXPECT_NE(access(data.Child("Korvane/SSL").c_str(), F_OK), 0);
        ProtocolClient call(service.Endpoint());
        EXPECT_TRUE(FetchState(call).isStarted) << "the first start of a folder runs its rules";
        // The state is written while the service runs, and the next run reads it from here.
        EXPECT_NE(ReadFile(configuration).find("<ServerState>started</ServerState>"), std::string::npos);
        bool result = false;
        // This Stop and the level set below are what the second run has to find.
        ASSERT_EQ(call(soap_call_kors__Stop, result), SOAP_OK);
        kors__SetLogLevelResult set;
        ASSERT_EQ(call(soap_call_kors__SetLogLevel, LOG_LEVEL_WARN, set), SOAP_OK) << call.Fault();
        EXPECT_NE(ReadFile(configuration).find("Level=\"warning\""), std::string::npos) << ReadFile(configuration);

        // Read after the stop and the level change have been written, so that only Migrate could
        // make a difference.
        const std::string before = ReadFile(configuration);
        bool migrated = false;
        ASSERT_EQ(call(soap_call_kors__Migrate, migrated), SOAP_OK);
        EXPECT_TRUE(migrated);
        EXPECT_EQ(ReadFile(configuration), before) << "a current folder is left alone";
        EXPECT_EQ(service.Stop(), 0);
    }
    {
        ServiceInstance service(data.GetPath(), endpoint);
        ProtocolClient call(service.Endpoint());
        EXPECT_FALSE(FetchState(call).isStarted) << "stopped, as it was left";
        // Starts at a level other than the expected one, so that the warning level must come from
        // the service.
        kors__LogLevel level = LOG_LEVEL_DEBUG;
        ASSERT_EQ(call(soap_call_kors__GetLogLevel, level), SOAP_OK);
        EXPECT_EQ(level, LOG_LEVEL_WARN);
        // Debugging lasts for the run: the configuration keeps "information".
        kors__SetLogLevelResult set;
        ASSERT_EQ(call(soap_call_kors__SetLogLevel, LOG_LEVEL_DEBUG, set), SOAP_OK);
        EXPECT_NE(ReadFile(configuration).find("Level=\"information\""), std::string::npos);
        bool result = false;
        // Saves "started" again, which the third run depends on.
        ASSERT_EQ(call(soap_call_kors__Start, result), SOAP_OK);
        EXPECT_TRUE(result);
        // Ending the process does not count as stopping the engine: the third run still finds the
        // state "started".
        EXPECT_EQ(service.Stop(), 0);
    }
    // Read once the process has ended, so anything written on the way out is included.
    const std::string saved = ReadFile(configuration);
    {
        std::vector<std::string> arguments = endpoint;
        // The option wins over the "information" in the configuration, but for this run only.
        arguments.insert(arguments.end(), {"--log-level", "error"});
        ServiceInstance service(data.GetPath(), arguments);
        ProtocolClient call(service.Endpoint());
        kors__ServiceState state = FetchState(call);
        for (int i = 0; i < 500 && !state.isStarted; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            state = FetchState(call);
        }
        EXPECT_TRUE(state.isStarted);
        kors__LogLevel level = LOG_LEVEL_DEBUG;
        ASSERT_EQ(call(soap_call_kors__GetLogLevel, level), SOAP_OK);
        EXPECT_EQ(level, LOG_LEVEL_ERROR);
        EXPECT_EQ(service.Stop(), 0);
    }
    EXPECT_EQ(ReadFile(configuration), saved) << "options of a run are never written back";
}

// The service finds the fake router through an environment variable. It must be set before
// ServiceInstance starts the process, since a child gets its environment at that moment.
TEST(ServiceControl, UpnpStatusNamesTheRoutersAddressesAndKeepsItsAnswer)
{
    FakeIgd igd;
    igd.SetExternalAddress("93.184.216.34");
    const ScopedEnvironment device("KORVANE_TEST_UPNP_DEVICE_URL", igd.GetDescriptionUrl().c_str());
    ServiceInstance service;
    ProtocolClient call(service.Endpoint());
    kors__UpnpStatus upnp;
    ASSERT_EQ(call(soap_call_kors__GetUpnpStatus, upnp), SOAP_OK) << call.Fault();
    EXPECT_TRUE(upnp.isDeviceExist);
    EXPECT_EQ(upnp.externalIp, "93.184.216.34");
    EXPECT_EQ(upnp.localIp, "127.0.0.1");

    // Kept for a while: the next dialog does not discover again.
    igd.SetExternalAddress("93.184.216.35");
    // The router now reports an address ending in 35, but the service must repeat the 34 it kept
    // from the first call.
    ASSERT_EQ(call(soap_call_kors__GetUpnpStatus, upnp), SOAP_OK);
    EXPECT_EQ(upnp.externalIp, "93.184.216.34");
}
