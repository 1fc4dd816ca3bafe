/*
 * Drives the UPnP client against a fake router on loopback and checks what the caller gets, what
 * the router's mapping table holds afterwards, how many requests were made and what was logged. A
 * test sets up the router's table, faults or misbehaviour, makes a Client, which looks for the
 * device in its constructor, and then calls it. Request counts show when the client answers from
 * its cached list and when it asks again. Both the router's counters and the log add up over a
 * test, so expected counts are totals unless the requests were cleared.
 */
#include "EngineTestSupport.h"
#include "UpnpTestSupport.h"

#include <ScopedEnvironment.h>

#include <Korvane/Exceptions.h>
#include <Korvane/Mods/Upnp/Client.h>
#include <Korvane/Mods/Upnp/ModuleExports.h>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace KorvaneTest {
namespace {

using Korvane::LocalException;
using Korvane::Mods::Upnp::Client;
using Mapping = FakeIgd::Mapping;

// Upper-case letters at the end let tests write the same id in lower case and show that ids match
// in either case.
const char kId[] = "6F1C1F3A-0000-4000-8000-00000000AAAA";

std::string Narrow(const wchar_t* text)
{
    return std::string(Korvane::ConvertString(text).GetCStr());
}

// The text of the exception the call throws; empty when it throws none.
std::string FailureOf(const std::function<void()>& call)
{
    // Only LocalException becomes text; another exception leaves the function and fails the test.
    try {
        call();
    } catch (const LocalException& e) {
        return Narrow(e.GetWhat());
    }
    return "";
}

// A port on loopback where nothing listens.
uint16_t ClosedPort()
{
    // The zeroed address asks for port 0, so the system picks a free port at bind and getsockname
    // reads which one. The socket never listens and is closed before the return, so a connection
    // to the port finds nobody.
    const int handle = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ::bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(handle);
    return ntohs(address.sin_port);
}

// gtest builds a new fixture for each test, so mappings, faults and captured lines do not pass
// from one test to the next.
class RouterClient : public ::testing::Test
{
protected:
    RouterFixture router;
    LogCapture log;
};

TEST_F(RouterClient, ConstructionFailsWithoutLibraryFunctionOrDevice)
{
    // The failure is compared as a beginning only, because the text after the open bracket comes
    // from the system's loader. The two library rows do have a device, so the library alone can be
    // the cause of their failure.
    struct Row
    {
        const char* library;  // null: the shim
        bool hasDevice;
        std::string failure;
    } rows[] = {
        {nullptr, false, "No IGD UPnP device found"},
        {"libKorvaneNoSuchLibrary.so.1", true, "Failed to load DLL file \"libKorvaneNoSuchLibrary.so.1\" ("},
        {"libKorTestProbe.so", true, "Failed to find function \"upnpDiscover\" in DLL \"libKorTestProbe.so\" ("},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.failure);
        // Lives for one round of the loop; the null pointer of the first row leaves the library
        // setting as the fixture made it.
        std::unique_ptr<ScopedEnvironment> library(
            row.library ? new ScopedEnvironment("KORVANE_MINIUPNPC_LIBRARY", row.library) : nullptr);
        RouterFixture::SetDeviceUrl(row.hasDevice ? router.igd.GetDescriptionUrl() : "");
        // A constructor that threw nothing gives an empty text, in which find returns npos and not
        // 0, so the row fails.
        EXPECT_EQ(0u, FailureOf([] { Client client; }).find(row.failure));
    }
    // The real library was never asked to discover: the shim answered.
    EXPECT_EQ(0u, log.Count("Found UPnP devices"));
}

TEST_F(RouterClient, GatewayChoiceIsLoggedWhateverItFinds)
{
    const std::string control = "http://127.0.0.1:" + std::to_string(router.igd.GetPort()) + "/ctl/IPConn";
    struct Row
    {
        const char* externalAddress;
        FakeIgd::Misbehaviour description;
        std::string line;
    } rows[] = {
        {"93.184.216.34", FakeIgd::Misbehaviour::NONE, "Found valid IGD: " + control + ", local LAN IP: 127.0.0.1."},
        {"192.168.7.1", FakeIgd::Misbehaviour::NONE,
         "Found valid IGD: " + control + " (not connected), local LAN IP: 127.0.0.1."},
        {"203.0.113.5", FakeIgd::Misbehaviour::NONE,
         "Found valid IGD: " + control + " (not connected), local LAN IP: 127.0.0.1."},
        {"100.64.0.9", FakeIgd::Misbehaviour::NONE,
         "Found valid IGD: " + control + " (not connected), local LAN IP: 127.0.0.1."},
        {"93.184.216.34", FakeIgd::Misbehaviour::MALFORMED_XML,
         "UPnP device has been found but was not recognized as an IGD: "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        router.igd.SetExternalAddress(row.externalAddress);
        router.igd.SetMisbehaviour("description", row.description);
        // A new client for each row, because the gateway is chosen during construction.
        Client client;
        EXPECT_EQ("127.0.0.1", client.GetLocalIpAddress());
        EXPECT_TRUE(log.WaitFor(row.line));
    }
    // One line for each of the five rows: the device is found even when its description cannot be
    // read.
    EXPECT_EQ(5u, log.Count("Found UPnP devices: 1: " + router.igd.GetDescriptionUrl() +
                            "(urn:schemas-upnp-org:device:InternetGatewayDevice:1)."));

    // Nothing answers at the description URL: the records stay zeroed, and later calls fail cleanly.
    RouterFixture::SetDeviceUrl("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/rootDesc.xml");
    Client client;
    EXPECT_TRUE(log.WaitFor("Find unknown device: , local LAN IP: ."));
    EXPECT_EQ("Could not get external address for UPnP device", FailureOf([&] { client.GetExternalIpAddress(); }));
    // Deleting reports the dead device by its result, where asking for the address throws.
    EXPECT_FALSE(client.DeletePortMapping(kId));
}

TEST_F(RouterClient, ExternalAddress)
{
    Client client;
    EXPECT_EQ("93.184.216.34", client.GetExternalIpAddress());
    EXPECT_TRUE(log.WaitFor("External address for UPnP device: 93.184.216.34."));
    // The same client has just succeeded, so this failure also shows that the address is asked for
    // on each call and not remembered.
    router.igd.SetFault("GetExternalIPAddress", 501);
    EXPECT_EQ("Could not get external address for UPnP device", FailureOf([&] { client.GetExternalIpAddress(); }));
}

// The status a host asks for without linking the module.
TEST_F(RouterClient, RouterStatusEntryPoint)
{
    Korvane::BasicString<char> external;
    Korvane::BasicString<char> lan;
    Korvane::BasicString<wchar_t> failure;
    // Failures come back as false with a text and not as an exception, which is why no FailureOf
    // is needed here.
    ASSERT_TRUE(GetUpnpRouterStatus(external, lan, failure));
    EXPECT_EQ("93.184.216.34", std::string(external.GetCStr()));
    EXPECT_EQ("127.0.0.1", std::string(lan.GetCStr()));
    router.igd.SetFault("GetExternalIPAddress", 501);
    EXPECT_FALSE(GetUpnpRouterStatus(external, lan, failure));
    EXPECT_EQ("Could not get external address for UPnP device", Narrow(failure.GetCStr()));
    // The call before this one still found the device. Failing now for want of one shows that each
    // call looks for the router afresh.
    RouterFixture::SetDeviceUrl("");
    EXPECT_FALSE(GetUpnpRouterStatus(external, lan, failure));
    EXPECT_EQ("No IGD UPnP device found", Narrow(failure.GetCStr()));
}

TEST_F(RouterClient, CheckListsTheRouterOnlyWhenTheCacheCannotAnswer)
{
    // With the clock frozen, time moves only through Advance, so the 300 seconds pass without
    // waiting and the steps before it take no time at all.
    router.Freeze();
    router.igd.SetMappings({OwnMapping("8080", "TCP", "127.0.0.1", "80", kId)});
    Client client;
    // Counts from the start of the test. A listing of one mapping costs two requests, so the
    // totals run 2, 4, 6 as the list is fetched a first, second and third time.
    auto listings = [&] { return router.igd.CountRequests("GetGenericPortMappingEntry"); };
    // Stale at first: one listing of two requests (the entry and the end).
    EXPECT_TRUE(client.CheckMapping("8080", "127.0.0.1", "80", Client::PROTO_TCP, kId));
    EXPECT_EQ(2u, listings());
    EXPECT_TRUE(log.WaitFor("Refreshing UPnP ports state cache..."));
    // Fresh and present: nothing asked.
    EXPECT_TRUE(client.CheckMapping("8080", "127.0.0.1", "80", Client::PROTO_TCP, kId));
    EXPECT_EQ(2u, listings());
    // Fresh and missing: listed once, then the new list answers.
    EXPECT_FALSE(client.CheckMapping("8081", "127.0.0.1", "80", Client::PROTO_TCP, kId));
    EXPECT_EQ(4u, listings());
    // Still inside the period, a second check of the present one asks nothing.
    router.Advance(std::chrono::milliseconds(299999));
    EXPECT_TRUE(client.CheckMapping("8080", "127.0.0.1", "80", Client::PROTO_TCP, kId));
    EXPECT_EQ(4u, listings());
    // 300 seconds after the refresh the cache is stale.
    router.Advance(std::chrono::milliseconds(1));
    // 299999 + 1 = 300000 ms: the cache is already stale at the exact limit, not just past it.
    EXPECT_TRUE(client.CheckMapping("8080", "127.0.0.1", "80", Client::PROTO_TCP, kId));
    EXPECT_EQ(6u, listings());
}

TEST_F(RouterClient, CheckExaminesOnlyTheFirstEntryOfThePortAndProtocol)
{
    const std::string lowerId = "6f1c1f3a-0000-4000-8000-00000000aaaa";
    router.igd.SetMappings({
        Mapping{"7000", "UDP", "127.0.0.1", "70", "Korvane 127.0.0.1:" + std::string(kId)},
        Mapping{"7000", "tcp", "127.0.0.1", "70", "Korvane 127.0.0.1:" + lowerId},
        Mapping{"7100", "TCP", "10.0.0.9", "71", "other"},
        Mapping{"7100", "TCP", "127.0.0.1", "71", "Korvane 127.0.0.1:" + std::string(kId)},
        Mapping{"7200", "TCP", "127.0.0.1", "72", "korvane 127.0.0.1:" + std::string(kId)},
    });
    Client client;
    struct Row
    {
        const char* port;
        const char* host;
        const char* destinationPort;
        Client::Proto proto;
        bool isPresent;
    } rows[] = {
        {"7000", "127.0.0.1", "70", Client::PROTO_TCP, true},   // lower-case protocol, id in the other case
        {"7000", "127.0.0.1", "70", Client::PROTO_UDP, true},
        {"7000", "127.0.0.1", "71", Client::PROTO_TCP, false},  // another destination port
        {"7100", "127.0.0.1", "71", Client::PROTO_TCP, false},  // a foreign entry comes first
        {"7200", "127.0.0.1", "72", Client::PROTO_TCP, false},  // the marker word in lower case is not ours
    };
    // Some rows expect false; a miss makes the client list the router again, so those answers rest
    // on a list just fetched.
    for (const Row& row : rows)
        EXPECT_EQ(row.isPresent, client.CheckMapping(row.port, row.host, row.destinationPort, row.proto, kId))
            << row.port << " " << row.proto << " " << row.destinationPort;
}

TEST_F(RouterClient, UnknownProtocolFailsTheRefreshAndKeepsTheOldList)
{
    router.igd.SetMappings({OwnMapping("8080", "TCP", "127.0.0.1", "80", kId)});
    Client client;
    EXPECT_TRUE(client.CheckMapping("8080", "127.0.0.1", "80", Client::PROTO_TCP, kId));
    // The mapping asked for before is still there, but the list now also holds a protocol that is
    // neither TCP nor UDP.
    router.igd.SetMappings({OwnMapping("8080", "TCP", "127.0.0.1", "80", kId), Mapping{"47", "GRE", "10.0.0.2", "47", "x"}});
    // Port 9090 is not in the cached list, and that miss is what forces the refresh that fails.
    EXPECT_EQ("UPnP client: could not resolve protocol",
              FailureOf([&] { client.CheckMapping("9090", "127.0.0.1", "90", Client::PROTO_TCP, kId); }));
    // Taken after the failed refresh. The count staying the same below shows that the old list was
    // kept and still counts as fresh.
    const std::size_t listed = router.igd.CountRequests("GetGenericPortMappingEntry");
    EXPECT_TRUE(client.CheckMapping("8080", "127.0.0.1", "80", Client::PROTO_TCP, kId));
    EXPECT_EQ(listed, router.igd.CountRequests("GetGenericPortMappingEntry"));
}

TEST_F(RouterClient, AddReplacesOnlyWhatItMay)
{
    const std::string ours = "Korvane 127.0.0.1:" + std::string(kId);
    // Each row gives the router's table before and after. An identical forwarding may be taken
    // over without force and ends up with our description; a mapping to another host or another
    // internal port is left alone unless forced. UDP and TCP on one port do not clash.
    struct Row
    {
        const char* name;
        std::vector<Mapping> before;
        bool isForce;
        std::string failure;
        std::vector<Mapping> after;
    } rows[] = {
        {"empty router", {}, false, "", {Mapping{"8080", "TCP", "127.0.0.1", "80", ours}}},
        {"identical foreign forwarding",
         {Mapping{"8080", "TCP", "127.0.0.1", "80", "other program"}},
         false,
         "",
         {Mapping{"8080", "TCP", "127.0.0.1", "80", ours}}},
        {"another client",
         {Mapping{"8080", "TCP", "10.0.0.7", "80", "other program"}},
         false,
         "Could not add new UPnP port mapping: port 8080 already used by another application",
         {Mapping{"8080", "TCP", "10.0.0.7", "80", "other program"}}},
        {"another internal port",
         {Mapping{"8080", "TCP", "127.0.0.1", "81", "other program"}},
         false,
         "Could not add new UPnP port mapping: port 8080 already used by another application",
         {Mapping{"8080", "TCP", "127.0.0.1", "81", "other program"}}},
        {"a UDP mapping on the port",
         {Mapping{"8080", "UDP", "10.0.0.7", "53", "other program"}},
         false,
         "",
         {Mapping{"8080", "UDP", "10.0.0.7", "53", "other program"}, Mapping{"8080", "TCP", "127.0.0.1", "80", ours}}},
        {"forced over another client",
         {Mapping{"8080", "TCP", "10.0.0.7", "80", "other program"}},
         true,
         "",
         {Mapping{"8080", "TCP", "127.0.0.1", "80", ours}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        router.igd.SetMappings(row.before);
        // A client for each row, so that no cached list or mapping of an earlier row plays a part.
        Client client;
        EXPECT_EQ(row.failure, FailureOf([&] {
                      client.AddPortMapping("8080", "127.0.0.1", "80", Client::PROTO_TCP, kId, row.isForce);
                  }));
        const std::vector<Mapping> after = router.igd.GetMappings();
        // Asserted, since the loop indexes the expected list by the size of the real one. Entries
        // are compared in order: a new mapping stands behind those that stayed.
        ASSERT_EQ(row.after.size(), after.size());
        for (std::size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(row.after[i].externalPort, after[i].externalPort);
            EXPECT_EQ(row.after[i].protocol, after[i].protocol);
            EXPECT_EQ(row.after[i].internalClient, after[i].internalClient);
            EXPECT_EQ(row.after[i].internalPort, after[i].internalPort);
            EXPECT_EQ(row.after[i].description, after[i].description);
        }
    }
    // Of the rows that replace an entry only one logs this exact line.
    EXPECT_EQ(1u, log.Count("Recreating UPnP port mapping: 8080 to 127.0.0.1:80 (\"other program\")..."));
    // Six rows less the two that are refused.
    EXPECT_EQ(4u, log.Count("Added new port mapping TCP 8080 to 127.0.0.1:80."));
}

TEST_F(RouterClient, AddFailureCarriesTheRoutersCodeAndAddInvalidatesTheCache)
{
    Client client;
    // Fills the cache with a list that lacks the port, so the add below has something to
    // invalidate.
    EXPECT_FALSE(client.CheckMapping("8080", "127.0.0.1", "80", Client::PROTO_UDP, kId));
    router.igd.SetFault("AddPortMapping", 718);
    // The number in brackets is the fault code set above, passed on unchanged; codes of the
    // library itself are negative.
    EXPECT_EQ("Could not add new UPnP port mapping UDP 8080 to 127.0.0.1:80 (718)", FailureOf([&] {
                  client.AddPortMapping("8080", "127.0.0.1", "80", Client::PROTO_UDP, kId, false);
              }));
    // A code of 0 takes the fault away again.
    router.igd.SetFault("AddPortMapping", 0);
    client.AddPortMapping("8080", "127.0.0.1", "80", Client::PROTO_UDP, kId, false);
    // The cache was fresh but forgotten by the add: the check lists again and sees the new entry.
    router.igd.ClearRequests();
    EXPECT_TRUE(client.CheckMapping("8080", "127.0.0.1", "80", Client::PROTO_UDP, kId));
    EXPECT_EQ(2u, router.igd.CountRequests("GetGenericPortMappingEntry"));
}

TEST_F(RouterClient, DeleteRemovesTheOwnersMappingsAndNeverThrows)
{
    Client client;
    // Two mappings of the owner, one TCP and one UDP with the id in lower case, around a foreign
    // one that has to survive.
    router.igd.SetMappings({OwnMapping("8080", "TCP", "127.0.0.1", "80", kId), Mapping{"8081", "TCP", "1.2.3.4", "1", "x"},
                            OwnMapping("8082", "UDP", "127.0.0.1", "82", "6f1c1f3a-0000-4000-8000-00000000aaaa")});
    // This client added none of the mappings: they are found in the router's list by the owner's
    // id, and true means that something was deleted.
    EXPECT_TRUE(client.DeletePortMapping(kId));
    ASSERT_EQ(1u, router.igd.GetMappings().size());
    EXPECT_EQ("8081", router.igd.GetMappings()[0].externalPort);
    EXPECT_EQ(1u, log.Count("Deleted UPnP port mapping TCP 8080 to 127.0.0.1:80."));
    EXPECT_EQ(1u, log.Count("Deleted UPnP port mapping UDP 8082 to 127.0.0.1:82."));

    EXPECT_FALSE(client.DeletePortMapping(kId));
    EXPECT_EQ(1u, log.Count("Could not find UPnP port mapping with ID \"" + std::string(kId) + "\" for deletion."));

    // The router says the entry it listed is gone: not deleted, and the cache forgets what it had.
    router.igd.SetMappings({OwnMapping("8080", "TCP", "127.0.0.1", "80", kId)});
    // Loads the list into the cache, so that the failed deletion has something to forget.
    EXPECT_TRUE(client.CheckMapping("8080", "127.0.0.1", "80", Client::PROTO_TCP, kId));
    router.igd.SetFault("DeletePortMapping", 714);
    EXPECT_FALSE(client.DeletePortMapping(kId));
    EXPECT_EQ(1u, log.Count("Could not delete UPnP port mapping TCP 8080 to 127.0.0.1:80."));
    router.igd.ClearRequests();
    // The entry is still in the router's table, and a fresh cache would answer without a request.
    // The two requests counted next are therefore proof that the cache was dropped.
    EXPECT_TRUE(client.CheckMapping("8080", "127.0.0.1", "80", Client::PROTO_TCP, kId));
    EXPECT_EQ(2u, router.igd.CountRequests("GetGenericPortMappingEntry"));

    // Now the listing itself fails. The error that CheckMapping would throw is written to the log
    // here and the call returns false.
    router.igd.SetMisbehaviour("GetGenericPortMappingEntry", FakeIgd::Misbehaviour::EMPTY_HTTP_500);
    EXPECT_FALSE(client.DeletePortMapping(kId));
    EXPECT_EQ(1u, log.Count(
                      "Error in Mods::Upnp::Client::RemovePortMapping: Could not request UPnP port mapping entry (-3)."));
}

TEST_F(RouterClient, AnEditedOwnerLeavesNoOldMappingButASiblingKeepsItsOwn)
{
    router.igd.SetMappings({OwnMapping("8080", "TCP", "127.0.0.1", "80", kId)});
    {
        Client edited;
        // The owner moves from port 8080 to 8090. This client never added 8080, yet the add
        // removes it because it carries the same id, so one mapping is left. The scope ends the
        // client before the next two are made.
        edited.AddPortMapping("8090", "127.0.0.1", "80", Client::PROTO_TCP, kId, false);
        ASSERT_EQ(1u, router.igd.GetMappings().size());
        EXPECT_EQ("8090", router.igd.GetMappings()[0].externalPort);
    }
    // Two live clients of one owner id (a copied rule) on two ports.
    Client first;
    // Alive together with first until the end of the test, which is what sets this case apart from
    // the edited owner above.
    Client second;
    EXPECT_FALSE(first.CheckMapping("8080", "127.0.0.1", "80", Client::PROTO_TCP, kId));
    first.AddPortMapping("8080", "127.0.0.1", "80", Client::PROTO_TCP, kId, false);
    // Same id, but 8080 belongs to a client that is still alive, so this add must not clear it
    // away as a leftover.
    second.AddPortMapping("8090", "127.0.0.1", "90", Client::PROTO_TCP, kId, false);
    EXPECT_EQ(2u, router.igd.GetMappings().size());
    // Deletion by id likewise spares the mapping of the other live client: only 8090 goes.
    EXPECT_TRUE(second.DeletePortMapping(kId));
    ASSERT_EQ(1u, router.igd.GetMappings().size());
    EXPECT_EQ("8080", router.igd.GetMappings()[0].externalPort);
}

TEST_F(RouterClient, BadAnswersGiveTheLibrarysCodes)
{
    Client client;
    // Both codes are negative and come from the library, not from a fault of the router. The
    // failed listing of the first row leaves nothing to answer from, so the second row asks again.
    struct Row
    {
        FakeIgd::Misbehaviour misbehaviour;
        std::string failure;
    } rows[] = {
        {FakeIgd::Misbehaviour::MALFORMED_XML, "Could not request UPnP port mapping entry (-1)"},
        {FakeIgd::Misbehaviour::EMPTY_HTTP_500, "Could not request UPnP port mapping entry (-3)"},
    };
    for (const Row& row : rows) {
        router.igd.SetMisbehaviour("GetGenericPortMappingEntry", row.misbehaviour);
        EXPECT_EQ(row.failure, FailureOf([&] {
                      client.CheckMapping("8080", "127.0.0.1", "80", Client::PROTO_TCP, kId);
                  }));
    }
    router.igd.SetMisbehaviour("GetGenericPortMappingEntry", FakeIgd::Misbehaviour::NONE);
    // The router now has an entry for every index, and without a limit of its own the client would
    // never stop asking.
    router.igd.SetEndlessListing(true);
    router.igd.ClearRequests();
    EXPECT_EQ("Could not request UPnP port mapping entry (more than 1024 entries)",
              FailureOf([&] { client.AddPortMapping("8080", "127.0.0.1", "80", Client::PROTO_TCP, kId, false); }));
    // The client gives up after 1024 requests, and the add fails on the listing before it changes
    // a thing.
    EXPECT_EQ(1024u, router.igd.CountRequests("GetGenericPortMappingEntry"));
}

TEST_F(RouterClient, EveryRouterCallEndsAtItsDeadline)
{
    // Shortened before the client is made, so that the calls below time out in 300 ms each.
    Korvane::Mods::Upnp::GetRouterTimings().callDeadline = std::chrono::milliseconds(300);
    Client client;
    for (FakeIgd::Misbehaviour misbehaviour : {FakeIgd::Misbehaviour::TRICKLE, FakeIgd::Misbehaviour::SILENCE}) {
        for (const char* action : {"GetGenericPortMappingEntry", "AddPortMapping", "DeletePortMapping"})
            router.igd.SetMisbehaviour(action, misbehaviour);
        // Set anew in each round, because the round ends with an empty table.
        router.igd.SetMappings({OwnMapping("8080", "TCP", "127.0.0.1", "80", kId)});
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ("Could not request UPnP port mapping entry (-3)", FailureOf([&] {
                      client.CheckMapping("8080", "127.0.0.1", "80", Client::PROTO_TCP, kId);
                  }));
        EXPECT_FALSE(client.DeletePortMapping(kId));
        // The add lists the router first. That listing has to answer, and without the mapping, for
        // the call to get as far as the slow AddPortMapping, whose failure text differs from that
        // of a listing.
        router.igd.SetMisbehaviour("GetGenericPortMappingEntry", FakeIgd::Misbehaviour::NONE);
        router.igd.SetMappings({});
        EXPECT_EQ("Could not add new UPnP port mapping TCP 8080 to 127.0.0.1:80 (-3)", FailureOf([&] {
                      client.AddPortMapping("8080", "127.0.0.1", "80", Client::PROTO_TCP, kId, false);
                  }));
        // Three calls run into the deadline, about 3 * 300 = 900 ms together; four seconds leaves
        // room for a slow machine.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    }
    router.igd.SetMisbehaviour("description", FakeIgd::Misbehaviour::TRICKLE);
    // A description that does not arrive in time counts as no device, so the constructor throws.
    EXPECT_EQ("No IGD UPnP device found", FailureOf([] { Client another; }));
}

TEST_F(RouterClient, TwoClientsOnTwoThreadsNeverOverlapAtTheRouter)
{
    Client first;
    Client second;
    router.igd.ClearRequests();
    // The delay keeps each request open for a while, so that calls from two threads would really
    // meet if nothing held them apart.
    router.igd.SetAnswerDelay(std::chrono::milliseconds(5));
    // The threads use different ports and ids, so neither has a reason to touch the other's
    // mapping. Nothing may throw in here: an exception that leaves a thread's function ends the
    // whole program.
    auto work = [](Client& client, const char* port, const char* id) {
        for (int round = 0; round < 5; ++round) {
            client.AddPortMapping(port, "127.0.0.1", "80", Client::PROTO_TCP, id, false);
            client.CheckMapping(port, "127.0.0.1", "80", Client::PROTO_TCP, id);
            client.DeletePortMapping(id);
        }
    };
    std::thread one([&] { work(first, "8001", "ID-ONE"); });
    std::thread two([&] { work(second, "8002", "ID-TWO"); });
    // Both threads use the clients and the router by reference, so they are joined before the
    // counters are read and before those objects go.
    one.join();
    two.join();
    EXPECT_FALSE(router.igd.HasOverlappingRequests());
    // 2 threads * 5 rounds * (1 add + 1 delete) = 20; the listings in between are left out of the
    // sum.
    EXPECT_EQ(20u, router.igd.CountRequests("AddPortMapping") + router.igd.CountRequests("DeletePortMapping"));
    EXPECT_TRUE(router.igd.GetMappings().empty());
}

} // namespace
} // namespace KorvaneTest
