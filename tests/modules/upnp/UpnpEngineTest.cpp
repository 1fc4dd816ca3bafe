/*
 * Drives "Upnpc" service rules through the whole server against a fake router and checks which
 * port mappings remain after a start, an update, a deletion or a stop. MappingRule builds a rule,
 * Rules wraps it for Start, and the verdict comes mostly from the router's own mapping list, read
 * through Ports. The server and the engine timings are shared by the process, so the fixture stops
 * the one and resets the other after each test.
 */
#include "EngineTestSupport.h"
#include "UpnpTestSupport.h"

#include "engine/EngineTimings.h"

#include <Korvane/Exceptions.h>
#include <Korvane/Mods/Upnp/UpnpcService.h>
#include <Korvane/RuleSet.h>
#include <Korvane/Server.h>
#include <Korvane/SslCertificatesStorage.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace KorvaneTest {
namespace {

using namespace Korvane;
using Korvane::Mods::Upnp::Client;
using Korvane::Mods::Upnp::UpnpcService;

// The same id in wide and narrow form, for the rule and for the mapping's description; the two
// must change together.
const wchar_t kRecord[] = L"0A1B2C3D-0000-4000-8000-0000000000E1";
const char kRecordText[] = "0A1B2C3D-0000-4000-8000-0000000000E1";
const unsigned char kKey[] = {1};

Singletons::ServerPolicy& Server()
{
    return Singletons::ServerHolder::GetInstance();
}

// Rule and record ids are fixed, so two calls with different ports describe one rule before and
// after an edit, and UpdateRule replaces it.
ServiceRule MappingRule(uint16_t externalPort, bool isPersistent, bool isEnabled)
{
    ServiceRule rule(L"0A1B2C3D-0000-4000-8000-0000000000F1");
    rule.GetServices().Append(ServiceRule::Service{
        kRecord, L"Upnpc",
        UpnpcService::CreateParam(Client::PROTO_TCP, externalPort, L"127.0.0.1", 8081, false, isPersistent)});
    rule.Enable(isEnabled);
    return rule;
}

RuleSet Rules(const ServiceRule& rule)
{
    RuleSet rules;
    rules.GetServices().Append(rule);
    return rules;
}

class UpnpThroughEngine : public ::testing::Test
{
protected:
    UpnpThroughEngine() { GetEngineTimings().passDeadline = std::chrono::milliseconds(50); }
    ~UpnpThroughEngine() override
    {
        // The destructor body runs before the members are destroyed, so the server stops while the
        // router, the log and the storage still exist.
        if (Server().IsStarted())
            Server().Stop();
        GetEngineTimings() = EngineTimings();
    }

    std::vector<std::string> Ports()
    {
        std::vector<std::string> ports;
        for (const FakeIgd::Mapping& mapping : router.igd.GetMappings())
            ports.push_back(mapping.externalPort);
        return ports;
    }

    RouterFixture router;
    LogCapture log;
    SslCertificatesStorage storage{L"/nonexistent/korvane-certificates", kKey, 1};
};

TEST_F(UpnpThroughEngine, ADisabledRuleLeavesNoMappingOpen)
{
    // At start, over the persistent mapping an earlier run left.
    router.igd.SetMappings({OwnMapping("9000", "TCP", "127.0.0.1", "8081", kRecordText)});
    // The mapping on the router carries this record's id, so the disabled rule has to remove it
    // although it is persistent.
    Server().Start(Rules(MappingRule(9000, true, false)), storage);
    EXPECT_TRUE(Ports().empty());
    EXPECT_FALSE(Server().IsRuleEnabled(L"0A1B2C3D-0000-4000-8000-0000000000F1"));

    // By an update of the running rule.
    ASSERT_TRUE(Server().UpdateRule(MappingRule(9000, true, true)));
    EXPECT_EQ(std::vector<std::string>{"9000"}, Ports());
    ASSERT_TRUE(Server().UpdateRule(MappingRule(9000, true, false)));
    EXPECT_TRUE(Ports().empty());
    // Stopped by hand because the same test starts the server again below.
    Server().Stop();

    // Without a router: only a warning.
    RouterFixture::SetDeviceUrl("");
    Server().Start(Rules(MappingRule(9000, true, false)), storage);
    EXPECT_TRUE(log.WaitFor("No IGD UPnP device found"));
}

TEST_F(UpnpThroughEngine, AnEnabledRuleWithoutRouterFailsTheStart)
{
    RouterFixture::SetDeviceUrl("");
    std::string failure;
    try {
        // The rule is enabled here, so the missing router is no longer just a warning: the
        // exception leaves Start.
        Server().Start(Rules(MappingRule(9000, false, true)), storage);
    } catch (const LocalException& e) {
        failure = ConvertString(e.GetWhat()).GetCStr();
    }
    EXPECT_EQ("No IGD UPnP device found", failure);
}

TEST_F(UpnpThroughEngine, UpdateAndDeletionOfARunningRule)
{
    Server().Start(Rules(MappingRule(9000, true, true)), storage);
    EXPECT_EQ(std::vector<std::string>{"9000"}, Ports());
    // The same record with another port: the old persistent mapping goes, the new one comes.
    ASSERT_TRUE(Server().UpdateRule(MappingRule(9001, false, true)));
    EXPECT_EQ(std::vector<std::string>{"9001"}, Ports());
    // Back to a persistent mapping, so that the deletion below is tried on the kind that could
    // otherwise stay behind.
    ASSERT_TRUE(Server().UpdateRule(MappingRule(9002, true, true)));
    EXPECT_EQ(std::vector<std::string>{"9002"}, Ports());
    // Deleting even a persistent rule stops its service, which removes the mapping.
    ASSERT_TRUE(Server().DeleteRule(L"0A1B2C3D-0000-4000-8000-0000000000F1"));
    EXPECT_TRUE(Ports().empty());
}

TEST_F(UpnpThroughEngine, TheServicesThreadRestoresADroppedMapping)
{
    Server().Start(Rules(MappingRule(9000, false, true)), storage);
    ASSERT_TRUE(router.igd.DropMapping("9000", "TCP"));
    // After 300 seconds the check is due, but the server's thread makes it in its own time, hence
    // the two waits below.
    router.Advance(std::chrono::seconds(300));
    EXPECT_TRUE(log.WaitFor("UPnP port mapping rule \"9000 to 127.0.0.1:8081\" has been deleted by router"));
    EXPECT_TRUE(WaitUntil([this] { return Ports() == std::vector<std::string>{"9000"}; }));
    Server().Stop();
    EXPECT_TRUE(Ports().empty());
}

} // namespace
} // namespace KorvaneTest
