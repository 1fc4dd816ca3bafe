// The rule-set file under failure: a killed service leaves a whole file, a failed save changes nothing,
// and concurrent clients end with what their changes give in some serial order.

#include "LoopbackServers.h"
#include "ServiceControlSupport.h"
#include "ServiceInstance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <thread>

using namespace KorvaneTest;

namespace {

// A rule that is switched off, so changing it many times exercises the rule set and its file and
// not the forwarding of connections.
std::string Disabled(const std::string& tail, const std::string& name = "")
{
    std::string rule = Rule(tail, false, "tcp://127.0.0.1:1?adapter=loopback", {"tcp://127.0.0.1:2"});
    // The 12 characters replaced are "Forward " with its 8 and the tail with its 4, so the tail
    // must have exactly four characters. Without a name the rule keeps the one made from its tail.
    if (!name.empty())
        rule.replace(rule.find("Forward " + tail), 12, name);
    return rule;
}

// Client 1 with index 7 gives 1007. A one-digit client and an index below 1000 give the four
// digits a rule's UUID needs, and the leading digit keeps the clients' rules apart.
std::string Tail(int client, int index)
{
    char text[8];
    std::snprintf(text, sizeof text, "%d%03d", client, index);
    return text;
}

} // namespace

TEST(ServiceControlDurability, AKilledServiceLeavesAWholePrivateFile)
{
    // The folder is declared before both services because it must outlive them: the second one
    // starts from what the first one left.
    TempFolder data;
    auto service = std::make_unique<ServiceInstance>(data.GetPath(), std::vector<std::string>());
    const std::string rulesFile = service->RulesFile();
    std::atomic<bool> stop{false};
    std::thread updater([&] {
        ProtocolClient call(service->Endpoint(), 5);
        // The tails run from 1000 to 1499 and then repeat, so the set grows to at most 500 rules
        // while each call still changes the file. The first failed call ends the loop, which is
        // what the kill causes.
        for (int i = 0; !stop; ++i) {
            kors__UpdateRulesResult result;
            if (call(soap_call_kors__UpdateRules, Wide(RuleSetXml(Disabled(Tail(1, i % 500)))), result) != SOAP_OK)
                return;
        }
    });
    // Lets many saves go by, so that the kill falls into a stream of them. The stop flag is set
    // only after the kill, or the updates could end before it.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    service->Kill();
    stop = true;
    // The updater uses the service object and this folder through references, so it has to finish
    // before the file is judged.
    updater.join();
    struct stat status;
    ASSERT_EQ(stat(rulesFile.c_str(), &status), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // Loading parses the file, so one cut off in the middle of a save would fail here. More than
    // zero rules shows that at least one update had reached it.
    EXPECT_GT(LoadRuleSet(rulesFile).GetSize(), 0u);
    // A new service on the same folder must start from that file and serve the same number of
    // rules.
    ServiceInstance again(data.GetPath(), {});
    ProtocolClient call(again.Endpoint());
    EXPECT_EQ(FetchRuleSet(call).GetSize(), LoadRuleSet(rulesFile).GetSize());
}

TEST(ServiceControlDurability, AFailedSaveIsAServerFaultAndChangesNothing)
{
    TempFolder data;
    // The rule-set file gets a folder of its own, so it can be taken away without touching the
    // service's other data.
    const std::string folder = data.Child("rules");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the service starts.
    std::ofstream(folder + "/RuleSet.xml") << RuleSetXml("");
    ServiceInstance service({"--rules", folder + "/RuleSet.xml"});
    ProtocolClient call(service.Endpoint());
    Update(call, Disabled("0001"));
    const kors__ServiceState before = FetchState(call);
    // Root writes through any mode bits: the folder goes away instead.
    ASSERT_EQ(std::rename(folder.c_str(), data.Child("moved").c_str()), 0);
    // The path given to the service no longer exists, so saving fails while the set in memory
    // still holds rule 0001.
    kors__UpdateRulesResult result;
    EXPECT_EQ(call(soap_call_kors__UpdateRules, Wide(RuleSetXml(Disabled("0002"))), result), SOAP_SVR_FAULT);
    EXPECT_NE(call.Fault().find("Could not save the rule set"), std::string::npos) << call.Fault();
    kors__DeleteRulesResult deleted;
    EXPECT_EQ(call(soap_call_kors__DeleteRules, std::vector<std::wstring>{RuleUuid("0001")}, deleted),
              SOAP_SVR_FAULT);
    // One rule is what was there before: neither was 0002 added nor 0001 deleted, although both
    // changes were tried. The unchanged time shows that clients are not told of a change either.
    EXPECT_EQ(FetchRuleSet(call).GetSize(), 1u);
    EXPECT_EQ(FetchState(call).ruleSetTime, before.ruleSetTime);
    // The moved file is the last good save and must still hold that one rule.
    EXPECT_EQ(LoadRuleSet(data.Child("moved") + "/RuleSet.xml").GetSize(), 1u);
}

TEST(ServiceControlDurability, ConcurrentClientsEndInASerialOutcome)
{
    ServiceInstance service;
    const int kChanges = 150;
    // Each client changes rules of its own; the outcome it expects is its own changes in its order.
    auto client = [&](int number, std::map<std::wstring, std::pair<std::wstring, bool>>* expected, int* faults) {
        ProtocolClient call(service.Endpoint());
        for (int i = 0; i < kChanges; ++i) {
            // Twenty tails are used in turn, so a client comes back to its own rules: client 1
            // updates tail 1004 at steps 4, 24 and so on up to 144, and the name from step 144
            // must be the one that stays.
            const std::string tail = Tail(number, i % 20);
            const std::wstring uuid = RuleUuid(tail);
            int status = SOAP_OK;
            switch (i % 4) {
            case 0:
            case 1: {
                const std::string name = "Client " + std::to_string(number) + " step " + std::to_string(i);
                kors__UpdateRulesResult result;
                status = call(soap_call_kors__UpdateRules, Wide(RuleSetXml(Disabled(tail, name))), result);
                (*expected)[uuid] = {Wide(name), false};
                break;
            }
            case 2: {
                kors__DisableRulesResult result;
                // Nothing is noted for this call, because the rules are sent switched off and
                // disabling cannot change the expected outcome.
                status = call(soap_call_kors__DisableRules, std::vector<std::wstring>{uuid}, result);
                break;
            }
            default: {
                kors__DeleteRulesResult result;
                status = call(soap_call_kors__DeleteRules, std::vector<std::wstring>{uuid}, result);
                expected->erase(uuid);
            }
            }
            // Each client counts in its own variable, which the test reads only after joining the
            // thread, so no lock is needed.
            if (status != SOAP_OK)
                ++*faults;
        }
    };
    std::map<std::wstring, std::pair<std::wstring, bool>> first, second;
    int firstFaults = 0, secondFaults = 0, pollFaults = 0;
    std::atomic<bool> done{false};
    // Reads all the while the two clients write. Each fetched text must parse as a whole rule set;
    // a state caught halfway through a change would throw and be counted.
    std::thread poller([&] {
        ProtocolClient call(service.Endpoint());
        while (!done) {
            kors__ServiceState state;
            std::string text;
            if (call(soap_call_kors__CheckState, state) != SOAP_OK || call(soap_call_kors__GetRuleSet, text) != SOAP_OK)
                ++pollFaults;
            try {
                Korvane::RuleSet rules(Korvane::BasicString<wchar_t>(Wide(text).c_str()));
            } catch (...) {
                ++pollFaults;
            }
        }
    });
    std::thread a(client, 1, &first, &firstFaults);
    std::thread b(client, 2, &second, &secondFaults);
    a.join();
    b.join();
    // Set only after both writers are done, so the polling covers their whole run. The poller is
    // joined before its count is read.
    done = true;
    poller.join();
    EXPECT_EQ(firstFaults, 0);
    EXPECT_EQ(secondFaults, 0);
    EXPECT_EQ(pollFaults, 0);

    ProtocolClient call(service.Endpoint());
    const Korvane::RuleSet served = FetchRuleSet(call);
    std::map<std::wstring, std::pair<std::wstring, bool>> actual;
    for (uint32_t i = 0; i < served.GetTunnels().GetSize(); ++i) {
        const Korvane::TunnelRule& rule = served.GetTunnels()[i];
        actual[rule.GetUuid().GetCStr()] = {rule.GetName().GetCStr(), rule.IsEnabled()};
    }
    // The clients' UUIDs never overlap, so the two maps can simply be joined, whatever order the
    // service ran the calls in.
    std::map<std::wstring, std::pair<std::wstring, bool>> expected = first;
    expected.insert(second.begin(), second.end());
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(LoadRuleSet(service.RulesFile()).GetSize(), served.GetSize());
    std::string text;
    ASSERT_EQ(call(soap_call_kors__GetRuleSet, text), SOAP_OK);
    // Both sets are written out by the same GetXml, so a difference means different content and
    // not just other formatting in the file.
    Korvane::BasicString<unsigned char> written;
    LoadRuleSet(service.RulesFile()).GetXml(written);
    Korvane::BasicString<unsigned char> fetched;
    served.GetXml(fetched);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(written.GetCStr())),
              std::string(reinterpret_cast<const char*>(fetched.GetCStr())))
        << "file = memory";
    EXPECT_EQ(service.Stop(), 0) << service.Output();
}
