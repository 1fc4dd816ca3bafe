/*
 * Covers the service behind an "Upnpc" record on two levels: the parameter text it writes and
 * reads, and the life of its port mapping on a fake router. The mapping tests build the service
 * directly and call Start, DoWork and Stop by hand, moving the fixture's clock when a check should
 * fall due, so they can count the requests that reach the router. Persistence decides what the
 * destruction of a service leaves behind, whereas Stop deletes the mapping in either case.
 */
#include "EngineTestSupport.h"
#include "UpnpTestSupport.h"

#include <Korvane/Exceptions.h>
#include <Korvane/Mods/Upnp/UpnpcService.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace KorvaneTest {
namespace {

using namespace Korvane;
using Korvane::Mods::Upnp::Client;
using Korvane::Mods::Upnp::UpnpcService;

// Wide for the record, narrow for the log and the mapping's description. Both spell the same id
// and must change together.
const wchar_t kRecord[] = L"0A1B2C3D-0000-4000-8000-0000000000C1";
const char kRecordText[] = "0A1B2C3D-0000-4000-8000-0000000000C1";

std::string Narrow(const wchar_t* text)
{
    return std::string(ConvertString(text).GetCStr());
}

// A rule of one "Upnpc" record; the service keeps the rule, so the record lives as long.
struct ServiceUnderTest
{
    ServiceUnderTest(const std::wstring& param, const wchar_t* uuid = kRecord)
    {
        // The rule is filled through a pointer that allows changes and only then stored as const.
        // The service is given the record inside the stored rule, not a temporary one.
        SharedPtr<ServiceRule> made(new ServiceRule);
        made->GetServices().Append(ServiceRule::Service{uuid, L"Upnpc", param.c_str()});
        rule = made;
        service.reset(new UpnpcService(rule, rule->GetServices()[0]));
    }

    SharedPtr<const ServiceRule> rule;
    // Declared after the rule and therefore destroyed before it, so the record is still there
    // while the service cleans up.
    std::unique_ptr<UpnpcService> service;
};

std::wstring Param(uint16_t externalPort, bool isPersistent, const std::wstring& host = L"127.0.0.1",
                   bool isForce = false)
{
    // The protocol is fixed to TCP and the destination port to 8081, which the mappings and log
    // lines expected below rely on.
    return UpnpcService::CreateParam(Client::PROTO_TCP, externalPort, host, 8081, isForce, isPersistent).GetCStr();
}

TEST(UpnpcParameter, WrittenAndReadBack)
{
    // The last row passes a protocol value that is neither of the two named ones: it is written as
    // tcp. Its host shows why escaping matters, since a bare & or = inside a value would split the
    // parameter: a&b=% becomes a%26b%3D%25.
    struct Row
    {
        Client::Proto proto;
        uint16_t externalPort;
        const wchar_t* host;
        uint16_t destinationPort;
        bool isForce;
        bool isPersistent;
        const wchar_t* text;
    } rows[] = {
        {Client::PROTO_TCP, 8080, L"192.168.1.10", 80, false, true,
         L"proto=tcp&ext_port=8080&dest_host=192.168.1.10&dest_port=80&is_force=false&is_persistent=true"},
        {Client::PROTO_UDP, 65535, L"my host", 1, true, false,
         L"proto=udp&ext_port=65535&dest_host=my+host&dest_port=1&is_force=true&is_persistent=false"},
        {static_cast<Client::Proto>(7), 1, L"a&b=%", 2, false, false,
         L"proto=tcp&ext_port=1&dest_host=a%26b%3D%25&dest_port=2&is_force=false&is_persistent=false"},
    };
    for (const Row& row : rows) {
        const std::wstring text =
            UpnpcService::CreateParam(row.proto, row.externalPort, row.host, row.destinationPort, row.isForce,
                                      row.isPersistent)
                .GetCStr();
        EXPECT_EQ(row.text, text);
        Client::Proto proto = Client::PROTO_UDP;
        uint16_t externalPort = 0;
        std::wstring host;
        uint16_t destinationPort = 0;
        // Both flags start as the opposite of what is expected, so a flag the parser forgot to set
        // is noticed.
        bool isForce = !row.isForce;
        bool isPersistent = !row.isPersistent;
        UpnpcService::ParseParam(text, proto, externalPort, host, destinationPort, isForce, isPersistent);
        // The value 7 does not survive the round trip, because the text says tcp.
        EXPECT_EQ(row.proto == Client::PROTO_UDP ? Client::PROTO_UDP : Client::PROTO_TCP, proto) << row.text;
        EXPECT_EQ(row.externalPort, externalPort);
        EXPECT_EQ(row.host, host);
        EXPECT_EQ(row.destinationPort, destinationPort);
        EXPECT_EQ(row.isForce, isForce);
        EXPECT_EQ(row.isPersistent, isPersistent);
    }
}

TEST(UpnpcParameter, ReadsAllOrNothing)
{
    // Names, protocol and booleans are read in any case. Escapes are decoded once: %2541 gives
    // %41, not A. Ports must fit 16 bits, so 65536 and -2 fail, and each of the six parameters is
    // required.
    struct Row
    {
        const wchar_t* text;
        const wchar_t* outcome;  // the host read, or the failure
    } rows[] = {
        {L"PROTO=UDP&EXT_PORT=1&DEST_HOST=h&DEST_PORT=2&IS_FORCE=TRUE&IS_PERSISTENT=False", L"h"},
        {L"proto=tcp&ext_port=1&dest_host=%2541&dest_port=2&is_force=true&is_persistent=false", L"%41"},
        {L"proto=tcp&ext_port=65536&dest_host=h&dest_port=2&is_force=true&is_persistent=false",
         L"Could not get typed parameter value"},
        {L"proto=tcp&ext_port=1&dest_host=h&dest_port=-2&is_force=true&is_persistent=false",
         L"Could not get typed parameter value"},
        {L"proto=tcp&ext_port=1&dest_host=h&dest_port=2&is_force=yes&is_persistent=false",
         L"Could not get parameter value with boolean type"},
        {L"proto=gre&ext_port=1&dest_host=h&dest_port=2&is_force=true&is_persistent=false",
         L"Unknown protocol for port mapping by UPnP"},
        {L"ext_port=1&dest_host=h&dest_port=2&is_force=true&is_persistent=false",
         L"Unknown protocol for port mapping by UPnP"},
        {L"proto=tcp&ext_port=1&dest_port=2&is_force=true&is_persistent=false",
         L"Unknown destination host for port mapping by UPnP"},
        {L"proto=tcp&dest_host=h&dest_port=2&is_force=true&is_persistent=false", L"Could not get parameter value"},
        {L"proto=tcp&ext_port=1&dest_host=h&is_force=true&is_persistent=false", L"Could not get parameter value"},
        {L"proto=tcp&ext_port=1&dest_host=h&dest_port=2&is_persistent=false", L"Could not get parameter value"},
        {L"proto=tcp&ext_port=1&dest_host=h&dest_port=2&is_force=true", L"Could not get parameter value"},
        {L"proto=tcp&ext_port=1&dest_host=h&dest_port=2&is_force=true&is_persistent", L"Wrong parameter format"},
    };
    for (const Row& row : rows) {
        // Starting values that differ from what the rows hold, so that a partial write can be seen
        // after a failure.
        Client::Proto proto = Client::PROTO_UDP;
        uint16_t externalPort = 7;
        std::wstring host = L"untouched";
        uint16_t destinationPort = 7;
        bool isForce = false;
        bool isPersistent = true;
        std::wstring outcome;
        try {
            UpnpcService::ParseParam(row.text, proto, externalPort, host, destinationPort, isForce, isPersistent);
            outcome = host;
        } catch (const InvalidLinkException& e) {
            outcome = e.GetWhat();
            // Nothing may be written before the whole text has proved good. In the last row
            // ext_port=1 is valid and comes before the faulty is_persistent, yet the port must
            // still be 7.
            EXPECT_EQ(L"untouched", host) << row.text;
            EXPECT_EQ(7, externalPort) << row.text;
            EXPECT_EQ(Client::PROTO_UDP, proto) << row.text;
            EXPECT_TRUE(isPersistent) << row.text;
        }
        EXPECT_EQ(row.outcome, outcome) << row.text;
    }
}

TEST(UpnpcParameter, HumanReadableForms)
{
    const std::wstring param =
        UpnpcService::CreateParam(Client::PROTO_UDP, 5353, L"10.0.0.2", 53, false, true).GetCStr();
    // The external form takes its host from the caller, because the parameter holds just the port;
    // the destination form finds both in the parameter.
    EXPECT_EQ(L"> udp://203.0.113.5:5353", UpnpcService::GetHumanReadableExternalPort(param, L"203.0.113.5"));
    EXPECT_EQ(L"> udp://10.0.0.2:53", UpnpcService::GetHumanReadableDestination(param));
    // Even the short form needs a complete parameter, so a lone protocol is refused.
    EXPECT_THROW(UpnpcService::GetHumanReadableDestination(L"proto=tcp"), InvalidLinkException);
}

class PortMappingService : public ::testing::Test
{
protected:
    std::vector<FakeIgd::Mapping> Mappings() { return router.igd.GetMappings(); }

    RouterFixture router;
    LogCapture log;
};

TEST_F(PortMappingService, StartsOutStartedOverItsOwnMapping)
{
    // The description carries the record's id and the port matches the parameter, so the
    // constructor takes the mapping as its own: the service begins as started and sends no
    // AddPortMapping.
    router.igd.SetMappings({OwnMapping("9000", "TCP", "127.0.0.1", "8081", kRecordText)});
    ServiceUnderTest made(Param(9000, true));
    EXPECT_TRUE(made.service->IsStarted());
    EXPECT_EQ(0u, router.igd.CountRequests("AddPortMapping"));
    EXPECT_EQ(1u, log.Count("Upnpc service " + std::string(kRecordText) + ": created, started, persistent."));
    made.service.reset();
    // Persistent: left on the router.
    EXPECT_EQ(1u, Mappings().size());
}

TEST_F(PortMappingService, RestoresAMappingTheRouterDroppedWhenTheCheckIsDue)
{
    ServiceUnderTest made(Param(9000, false));
    // The router has no mapping of this record, so construction alone leaves the service stopped
    // and adds nothing.
    EXPECT_FALSE(made.service->IsStarted());
    EXPECT_EQ(1u, log.Count("Upnpc service " + std::string(kRecordText) + ": created, stopped, not persistent."));
    made.service->Start();
    ASSERT_EQ(1u, Mappings().size());
    EXPECT_EQ("Korvane 127.0.0.1:" + std::string(kRecordText), Mappings()[0].description);

    ASSERT_TRUE(router.igd.DropMapping("9000", "TCP"));
    // The clock has not been moved since Start, so this pass leaves the loss undiscovered.
    made.service->DoWork();  // not due yet
    EXPECT_TRUE(Mappings().empty());
    // Moves the module's clock far enough for the next DoWork to look at the router again.
    router.Advance(std::chrono::seconds(300));
    made.service->DoWork();
    EXPECT_TRUE(log.WaitFor("UPnP port mapping rule \"9000 to 127.0.0.1:8081\" has been deleted by router, trying to "
                            "restore..."));
    ASSERT_EQ(1u, Mappings().size());
    // Still due: the next pass checks again and finds it.
    made.service->DoWork();
    EXPECT_TRUE(log.WaitFor("Checked UPnP port mapping: ok (9000->127.0.0.1:8081, " + std::string(kRecordText) + ")."));
    // Listing requests are counted around one more pass. Equal counts show that the successful
    // check has put off the next one, so the router is not asked on every pass.
    const std::size_t listed = router.igd.CountRequests("GetGenericPortMappingEntry");
    made.service->DoWork();
    EXPECT_EQ(listed, router.igd.CountRequests("GetGenericPortMappingEntry"));

    // Not persistent: gone with the service.
    made.service.reset();
    EXPECT_TRUE(Mappings().empty());
}

TEST_F(PortMappingService, StopDeletesEvenAPersistentMapping)
{
    ServiceUnderTest made(Param(9000, true));
    made.service->Start();
    EXPECT_EQ(1u, Mappings().size());
    made.service->Stop();
    EXPECT_FALSE(made.service->IsStarted());
    EXPECT_TRUE(Mappings().empty());
    // Stopping twice is harmless: the single deletion counted below belongs to the first call.
    made.service->Stop();
    EXPECT_EQ(1u, router.igd.CountRequests("DeletePortMapping"));
}

TEST_F(PortMappingService, AnEditedPersistentServiceRemovesItsOldPort)
{
    {
        // The inner scope ends this service the way an edit would, and its persistent mapping on
        // port 9000 stays on the router.
        ServiceUnderTest before(Param(9000, true));
        before.service->Start();
    }
    ServiceUnderTest after(Param(9001, true));
    // The mapping left behind has the right id but another port, so the new service does not count
    // it as its own running mapping.
    EXPECT_FALSE(after.service->IsStarted());
    // Start clears the leftover on 9000 as well as adding 9001, so exactly one mapping remains.
    after.service->Start();
    ASSERT_EQ(1u, Mappings().size());
    EXPECT_EQ("9001", Mappings()[0].externalPort);
}

TEST_F(PortMappingService, ACopiedRuleKeepsBothMappings)
{
    ServiceUnderTest first(Param(9000, false));
    // Both services carry the same record id, as in the edited case above. The difference is that
    // the first one is still alive here, so starting the copy must not remove its port.
    ServiceUnderTest copy(Param(9001, false));
    first.service->Start();
    copy.service->Start();
    EXPECT_EQ(2u, Mappings().size());
    // The copy is not persistent, so its destruction deletes port 9001 and must leave 9000 alone
    // in spite of the shared id.
    copy.service.reset();
    ASSERT_EQ(1u, Mappings().size());
    EXPECT_EQ("9000", Mappings()[0].externalPort);
}

TEST_F(PortMappingService, AHostNameReachesTheRouterAsItsAddress)
{
    ServiceUnderTest made(Param(9000, false, L"localhost"));
    made.service->Start();
    ASSERT_EQ(1u, Mappings().size());
    EXPECT_EQ("127.0.0.1", Mappings()[0].internalClient);
    // And the check matches it.
    router.Advance(std::chrono::seconds(300));
    // The check has to compare with the resolved address too; comparing with the name would make a
    // healthy mapping look lost.
    made.service->DoWork();
    EXPECT_TRUE(log.WaitFor("Checked UPnP port mapping: ok (9000->127.0.0.1:8081, "));
}

TEST_F(PortMappingService, ConstructionFailsWithoutRouterOrWithABadParameter)
{
    struct Row
    {
        bool hasRouter;
        std::wstring param;
        std::string failure;
    } rows[] = {
        {false, Param(9000, false), "No IGD UPnP device found"},
        {true, L"proto=tcp", "Could not get parameter value"},
    };
    for (const Row& row : rows) {
        // Set anew for each row: the first takes the router away, and the second needs it back so
        // that its failure can come from the parameter alone.
        RouterFixture::SetDeviceUrl(row.hasRouter ? router.igd.GetDescriptionUrl() : "");
        std::string failure;
        try {
            // Both failures leave the constructor, so no service exists afterwards. If nothing is
            // thrown, the failure text stays empty and the comparison reports it.
            ServiceUnderTest made(row.param);
        } catch (const LocalException& e) {
            failure = Narrow(e.GetWhat());
        }
        EXPECT_EQ(row.failure, failure);
    }
}

} // namespace
} // namespace KorvaneTest
