/*
 * Checks the adapter helpers behind the endpoint dialogs without opening a window. Adapter records
 * go in as plain vectors or through FakeEditorService; the results come back as texts, an index or
 * messages collected by RecordingMessages. SelectAdapter may add a record to the list it is given,
 * so its index only makes sense together with that list. Some tests also count the fake's
 * requests, to show which answers must come from what is already held.
 */
#include "AdapterList.h"
#include "RouterStatus.h"

#include "EditorFakes.h"

#include <Korvane/Rules.h>

#include <gtest/gtest.h>

using namespace Editors;
using namespace KorvaneTest;

TEST(AdapterChoiceTest, EntryTextsFollowTheServicesOrderWithTheRouterEntryLast)
{
    const std::vector<NetworkAdapter> adapters = {
        {L"all", L"All network adapters", L"*"},
        {L"eth0", L"eth0", L"192.168.2.24"},
        {L"wlan0", L"wlan0", L""},
        {L"x", L"", L"10.0.0.1"},
    };
    const std::vector<std::wstring> expected = {L"All network adapters", L"192.168.2.24: eth0", L"wlan0", L"10.0.0.1",
                                                L"UPnP Router Port Mapping"};
    EXPECT_EQ(AdapterChoiceTexts(adapters, false), expected);
    // With true the router entry is left out and the rest keeps its order, so the expected list is
    // the same one without its last text.
    EXPECT_EQ(AdapterChoiceTexts(adapters, true), std::vector<std::wstring>(expected.begin(), expected.end() - 1));
    EXPECT_EQ(AdapterChoiceTexts({}, false), std::vector<std::wstring>{L"UPnP Router Port Mapping"});
}

TEST(AdapterChoiceTest, TheDialogsListAlwaysStartsWithTheFixedRecords)
{
    const std::vector<NetworkAdapter> fixed = {{L"all", L"All network adapters", L"*"},
                                               {L"loopback", L"Loopback", L"127.0.0.1"}};
    EXPECT_EQ(DialogAdapterList({}), fixed);
    EXPECT_EQ(DialogAdapterList(TypicalAdapters()), TypicalAdapters()) << "nothing added to a full list";
    // Missing fixed records go in front of what the service sent, so eth0 moves from index 0 to
    // index 2.
    std::vector<NetworkAdapter> withEth = fixed;
    withEth.push_back({L"eth0", L"eth0", L"192.168.2.24"});
    EXPECT_EQ(DialogAdapterList({{L"eth0", L"eth0", L"192.168.2.24"}}), withEth);
}

TEST(SelectAdapterTest, FindsKeepsOrLeavesTheSelectionButNeverTheRouterEntry)
{
    // An unknown id is not refused: usb0 becomes a new record at the end, is selected there as
    // index 4, and one error is shown. An empty id, or an empty list, gives -1 and leaves the list
    // and the messages alone.
    struct Row
    {
        std::wstring id;
        bool emptyList;
        int index;
        bool appended;
        bool error;
    } rows[] = {
        {L"eth0", false, 2, false, false},
        {L"all", false, 0, false, false},
        {L"LoopBack", false, 1, false, false},
        {L"ETH0", false, 4, true, true},  // only the fixed ids ignore case
        {L"usb0", false, 4, true, true},
        {L"", false, -1, false, false},
        {L"eth0", true, -1, false, false},
    };
    for (const Row& row : rows) {
        // A fresh list for each row, because an appended record would shift the indexes of the
        // rows after it.
        std::vector<NetworkAdapter> adapters = row.emptyList ? std::vector<NetworkAdapter>() : TypicalAdapters();
        const std::size_t before = adapters.size();
        RecordingMessages messages;
        const AdapterSelection selection = SelectAdapter(row.id, adapters, messages);
        EXPECT_EQ(selection.index, row.index) << row.id;
        EXPECT_EQ(selection.appended, row.appended) << row.id;
        EXPECT_EQ(adapters.size(), before + (row.appended ? 1 : 0)) << row.id;
        if (row.appended) {
            EXPECT_EQ(adapters.back(), (NetworkAdapter{row.id, row.id + L" (not present)", L""}));
            EXPECT_EQ(AdapterEntryText(adapters.back()), row.id + L" (not present)");
        }
        EXPECT_EQ(messages.errors.size(), row.error ? 1u : 0u) << row.id;
        if (row.error) {
            EXPECT_EQ(messages.errors[0],
                      L"Could not find selected adapter. Current adapters has been set to \"Loopback\".");
        }
    }
}

namespace {

// Serves endpoints of other schemes as well: the rows below also pass udp, serial, pipe and an
// unknown one.
Korvane::RuleEndpoint Tcp(const std::wstring& identifier)
{
    return Korvane::RuleEndpoint(identifier.c_str(), false);
}

const wchar_t kInactiveWarning[] = L"Some endpoints using inactive network adapter (IP address not assigned). If "
                                   L"adapter still be inactive at rule enabling - error will occur for this endpoint.";

} // namespace

TEST(InactiveAdapterTest, WarnsOnceForTheFirstEndpointOnAnInactiveAdapter)
{
    FakeEditorService service;
    service.adapters = TypicalAdapters();
    struct Row
    {
        std::vector<std::wstring> inputs;
        std::vector<std::wstring> destinations;
        // Here wlan0 is the adapter without an address. The third row puts three endpoints on it
        // and still expects a single warning; the fourth has it only among the destinations,
        // behind an input that names no adapter. An unknown scheme counts as not inactive.
        bool inactive;
    } rows[] = {
        {{L"tcp://*:80?adapter=eth0"}, {L"tcp://127.0.0.1:81"}, false},
        {{L"tcp://*:80?adapter=wlan0"}, {}, true},
        {{L"udp://*:80?adapter=wlan0", L"tcp://*:81?adapter=wlan0"}, {L"tcp://*:82?adapter=wlan0"}, true},
        {{L"serial://COM1?baudrate=9600"}, {L"tcp://*:82?adapter=wlan0"}, true},
        {{L"pipe://a"}, {L"tcp://host:82"}, false},
        {{L"nosuchscheme://x"}, {}, false},
    };
    for (const Row& row : rows) {
        Korvane::TunnelRule rule;
        for (const std::wstring& input : row.inputs)
            rule.GetInputs().Append(Tcp(input));
        for (const std::wstring& destination : row.destinations)
            rule.GetDestinations().Append(Tcp(destination));
        RecordingMessages messages;
        EXPECT_EQ(CheckInactiveAdapters(service, rule, messages), row.inactive) << row.inputs[0];
        // The whole list is compared, so a second warning for the same rule fails as surely as a
        // missing one.
        EXPECT_EQ(messages.warnings, row.inactive ? std::vector<std::wstring>{kInactiveWarning}
                                                  : std::vector<std::wstring>())
            << row.inputs[0];
    }
    EXPECT_EQ(service.refreshedAdapterRequests, 0) << "the kept list is enough";
}

TEST(InactiveAdapterTest, SplitEndpointsAreCheckedOnBothSides)
{
    FakeEditorService service;
    service.adapters = TypicalAdapters();
    RecordingMessages messages;
    // The inactive adapter stands in the second identifier, after a serial line that names none: a
    // check that stopped at the first identifier would miss it.
    const Korvane::Endpoint split(L"serial://COM1", L"udp://*:7?adapter=wlan0", Korvane::Endpoint::ACCEPTOR_WRITER);
    EXPECT_TRUE(IsEndpointOnInactiveAdapter(split, service, messages));
    const Korvane::Endpoint active(L"udp://*:7?adapter=eth0", L"serial://COM1", Korvane::Endpoint::ACCEPTOR_READER);
    EXPECT_FALSE(IsEndpointOnInactiveAdapter(active, service, messages));
    EXPECT_EQ(messages.warnings.size(), 1u);
}

TEST(RouterAddressTest, AsksOnceWhileAnAddressIsKeptAndWarnsWhenNoRouterAnswers)
{
    FakeEditorService service;
    service.routerFound = true;
    service.externalAddress = L"203.0.113.7";
    RouterAddress router;
    RecordingMessages messages;
    EXPECT_EQ(router.Get(service, &messages), L"203.0.113.7");
    EXPECT_EQ(router.Get(service, &messages), L"203.0.113.7");
    EXPECT_EQ(service.upnpRequests, 1);
    EXPECT_EQ(ExternalAddressNotice(L"203.0.113.7"), L"External IP address 203.0.113.7 will be used.");

    FakeEditorService none;
    RouterAddress lookup;
    // This fake finds no router, so nothing is kept and each call asks again, two requests in all.
    // A null message sink drops the warning but not the request. The sink is shared with the first
    // half, so the single warning expected below also shows that the successful lookups gave none.
    EXPECT_EQ(lookup.Get(none, &messages), L"");
    EXPECT_EQ(lookup.Get(none, nullptr), L"") << "no address kept: asked again, quietly";
    EXPECT_EQ(none.upnpRequests, 2);
    EXPECT_EQ(messages.warnings,
              std::vector<std::wstring>{L"Could not find router with the UPnP support in the local network."});
}
