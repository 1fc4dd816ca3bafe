/*
 * Exercises the logic behind the tunnel rule dialog without opening a window. Rules are built in
 * memory, passed to free functions that change them in place, and read back as plain vectors and
 * strings. The return values matter as much as the changed rule, because they tell whether
 * anything was altered. Several tests save the same rule repeatedly, so each call starts from what
 * the one before it left. The fakes stand in for the service and the message boxes and count what
 * was asked of them.
 */
#include "TunnelRuleEditing.h"

#include "AdapterList.h"
#include "EditorFakes.h"
#include "RuleListeners.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Editors;
using namespace KorvaneTest;
using Korvane::RuleEndpoint;

namespace {

// Listeners are appended in the order given, so a test can set up a particular sequence and later
// check that saving kept it.
RuleEndpoint WithListeners(const wchar_t* identifier, bool accepting, const std::vector<std::wstring>& names)
{
    RuleEndpoint endpoint(identifier, accepting);
    for (const std::wstring& name : names) {
        RuleEndpoint::ListenerInfo info;
        info.name = name.c_str();
        // The traffic logger is the one listener given a parameter here; every other name gets an
        // empty one.
        info.param = name == kTrafficLoggerListener ? L"/var/tmp/log" : L"";
        endpoint.GetPreListeners().Append(info);
    }
    return endpoint;
}

// Copies the names out in list order, so that comparing covers both which listeners are present
// and their sequence. An endpoint without listeners gives an empty vector.
std::vector<std::wstring> Names(const RuleEndpoint& endpoint)
{
    std::vector<std::wstring> names;
    for (uint32_t index = 0; index < endpoint.GetPreListeners().GetSize(); ++index)
        names.push_back(endpoint.GetPreListeners()[index].name.GetCStr());
    return names;
}

// Duplicates are kept as they are, which the ping sorter test needs to see whether repeated
// filters are gone.
std::vector<std::wstring> Filters(const Korvane::TunnelRule& rule)
{
    std::vector<std::wstring> filters;
    for (uint32_t index = 0; index < rule.GetFilters().GetSize(); ++index)
        filters.push_back(rule.GetFilters()[index].GetCStr());
    return filters;
}

// One pipe destination per letter, so the order reads as the letters.
Korvane::TunnelRule Destinations(const std::string& letters)
{
    Korvane::TunnelRule rule;
    for (const char letter : letters)
        rule.GetDestinations().Append(RuleEndpoint((L"pipe://" + std::wstring(1, letter)).c_str(), false));
    return rule;
}

std::string Order(const RuleEndpoints& endpoints)
{
    std::string letters;
    for (uint32_t index = 0; index < endpoints.GetSize(); ++index)
        letters += static_cast<char>(endpoints[index].GetCombinedResourceIdentifier().GetCStr()[7]);
    return letters;
}

// One-entry lists of the same type that Names returns, so that they can be compared with it
// directly.
const std::vector<std::wstring> kLogged{kTrafficLoggerListener};
const std::vector<std::wstring> kPassive{kFtpPassiveListener};
const std::vector<std::wstring> kActive{kFtpActiveListener};

} // namespace

TEST(TunnelRuleSaveTest, TheFtpVariantGivesEveryEndpointItsListener)
{
    FakeEditorService service;
    RecordingMessages messages;

    // A new FTP rule whose endpoints came from the lists.
    Korvane::TunnelRule created;
    created.GetInputs().Append(WithListeners(L"tcp://*:2121?adapter=all", true, {}));
    created.GetInputs().Append(WithListeners(L"tcp://*:2122?adapter=loopback", true, kLogged));
    created.GetDestinations().Append(WithListeners(L"tcp://127.0.0.1:21", false, {}));
    EXPECT_TRUE(SaveTunnelRule(created, true, false, service, messages));
    EXPECT_EQ(Names(created.GetInputs()[0]), kPassive);
    // The logger was there first and the FTP listener is appended behind it. The first input had
    // no listeners and ends up with the FTP one alone.
    EXPECT_EQ(Names(created.GetInputs()[1]), (std::vector<std::wstring>{kTrafficLoggerListener, kFtpPassiveListener}));
    EXPECT_EQ(Names(created.GetDestinations()[0]), kActive);

    // An existing FTP rule with a new destination: only that one lacked its listener.
    Korvane::TunnelRule edited = created;
    // The copy already carries the listeners from the first save. The save reports a change
    // because of destination 1 alone, and destination 0 must not collect a second copy.
    edited.GetDestinations().Append(WithListeners(L"tcp://127.0.0.1:2021", false, {}));
    EXPECT_TRUE(SaveTunnelRule(edited, true, false, service, messages));
    EXPECT_EQ(Names(edited.GetDestinations()[1]), kActive);
    EXPECT_EQ(Names(edited.GetDestinations()[0]), kActive);

    // Complete marking: nothing changes, and a data log after the FTP listener stays after it.
    Korvane::TunnelRule complete;
    // The order is the reverse of what a save produced for the second input above. A result of
    // false with this order intact shows that presence counts, not position.
    complete.GetInputs().Append(WithListeners(L"tcp://*:2121?adapter=all", true,
                                              {kFtpPassiveListener, kTrafficLoggerListener}));
    complete.GetDestinations().Append(WithListeners(L"tcp://127.0.0.1:21", false, kActive));
    EXPECT_FALSE(SaveTunnelRule(complete, true, false, service, messages));
    EXPECT_EQ(Names(complete.GetInputs()[0]), (std::vector<std::wstring>{kFtpPassiveListener, kTrafficLoggerListener}));

    // The other variant takes the marking off and keeps other listeners.
    EXPECT_TRUE(SaveTunnelRule(complete, false, false, service, messages));
    // The input goes from passive plus logger to the logger alone, and the destination loses its
    // only listener. A second save with the same options finds nothing left to remove and returns
    // false.
    EXPECT_EQ(Names(complete.GetInputs()[0]), kLogged);
    EXPECT_TRUE(Names(complete.GetDestinations()[0]).empty());
    EXPECT_FALSE(SaveTunnelRule(complete, false, false, service, messages));
    // One recorder serves every save in this test, so a warning from any of them would show here.
    EXPECT_TRUE(messages.warnings.empty());
}

// The foreign filters and the connection limit of 7 are bystanders: switching the option on and
// off must leave them as they were.
TEST(TunnelRuleSaveTest, TheSortOptionAddsOnePingSorterAndRemovesEveryCopy)
{
    FakeEditorService service;
    RecordingMessages messages;
    Korvane::TunnelRule rule;
    rule.GetFilters().Append(L"Other/Filter");
    rule.SetAcceptedConnectionsLimit(7);

    EXPECT_FALSE(SaveTunnelRule(rule, false, false, service, messages));
    // The sorter goes behind the existing filter. Saving again with the option still on finds it
    // there, adds no second one and reports no change.
    EXPECT_TRUE(SaveTunnelRule(rule, false, true, service, messages));
    EXPECT_EQ(Filters(rule), (std::vector<std::wstring>{L"Other/Filter", kPingSorterFilter}));
    EXPECT_FALSE(SaveTunnelRule(rule, false, true, service, messages));

    // The list is now Other, sorter, sorter, Last. Switching the option off has to take out both
    // copies, so code that stops at the first match, or skips the neighbour after a removal, fails
    // here.
    rule.GetFilters().Append(kPingSorterFilter);
    rule.GetFilters().Append(L"Last/Filter");
    EXPECT_TRUE(SaveTunnelRule(rule, false, false, service, messages));
    EXPECT_EQ(Filters(rule), (std::vector<std::wstring>{L"Other/Filter", L"Last/Filter"}));
    EXPECT_EQ(rule.GetAcceptedConnectionsLimit(), 7u);
}

// Three endpoints over two protocols and both lists share the inactive adapter, yet the user
// should be told just once per save.
TEST(TunnelRuleSaveTest, AnEndpointOnAnInactiveAdapterWarnsOnceAndStillSaves)
{
    FakeEditorService service;
    service.adapters = TypicalAdapters();
    RecordingMessages messages;
    Korvane::TunnelRule rule;
    rule.GetInputs().Append(RuleEndpoint(L"tcp://*:80?adapter=wlan0", true));
    rule.GetInputs().Append(RuleEndpoint(L"udp://*:81?adapter=wlan0", true));
    rule.GetDestinations().Append(RuleEndpoint(L"tcp://*:82?adapter=wlan0", false));
    // The sort option is on so that the save has something to change. The result of true therefore
    // shows that the warning did not stop the save.
    EXPECT_TRUE(SaveTunnelRule(rule, false, true, service, messages));
    EXPECT_EQ(messages.warnings.size(), 1u);
    // Saving makes do with the adapter list as it is and requests no refreshed one.
    EXPECT_EQ(service.refreshedAdapterRequests, 0);
}

// The move is all or nothing: one selected entry at the end it is heading for keeps the whole
// selection in place.
TEST(TunnelRuleListTest, MovesRunsOfSelectedDestinationsOnePlace)
{
    struct Row
    {
        // Zero-based positions in ascending order. Moving 1 and 3 down in ABCDE swaps B with C and
        // D with E, which gives ACBED and the new selection 2 and 4.
        std::vector<std::size_t> selection;
        MoveDirection direction;
        std::string order;
        std::vector<std::size_t> selectionAfter;
    } rows[] = {
        {{2, 3}, MoveDirection::Up, "ACDBE", {1, 2}},
        {{1, 2}, MoveDirection::Down, "ADBCE", {2, 3}},
        {{1, 3}, MoveDirection::Down, "ACBED", {2, 4}},
        // A selected entry already at the end: nothing moves, the selection stays.
        {{0, 3}, MoveDirection::Up, "ABCDE", {0, 3}},
        {{3, 4}, MoveDirection::Down, "ABCDE", {3, 4}},
    };
    for (const Row& row : rows) {
        Korvane::TunnelRule rule = Destinations("ABCDE");
        // Copied before the move, because afterwards this position holds another endpoint.
        const std::wstring uuid = rule.GetDestinations()[row.selection.front()].GetUuid().GetCStr();
        // MoveDestinations rewrites the selection to follow the moved entries, so it gets a copy
        // and the table row stays unchanged.
        std::vector<std::size_t> selection = row.selection;
        const std::vector<std::size_t> order = MoveDestinations(rule, selection, row.direction);
        // An empty result is the signal for "nothing moved", so it is expected exactly where the
        // letters stay in their first order.
        EXPECT_EQ(order.empty(), row.order == "ABCDE") << row.order;
        EXPECT_EQ(Order(rule.GetDestinations()), row.order);
        EXPECT_EQ(selection, row.selectionAfter) << row.order;
        // The moved endpoints are the same endpoints, UUIDs and all.
        EXPECT_EQ(rule.GetDestinations()[selection.front()].GetUuid().GetCStr(), uuid) << row.order;
    }
}

TEST(TunnelRuleListTest, RemovesTheSelectedEntriesOfOneSide)
{
    Korvane::TunnelRule rule = Destinations("ABCDE");
    // This lone input shows whether a removal touches the wrong side. The second argument picks
    // the side: true for inputs, false for destinations.
    rule.GetInputs().Append(RuleEndpoint(L"pipe://in", true));
    const std::wstring uuidOfC = rule.GetDestinations()[2].GetUuid().GetCStr();
    EXPECT_FALSE(RemoveEndpoints(rule, false, {}));
    // The positions refer to the list before the removal: 0, 1 and 3 of ABCDE are A, B and D.
    // Removing from the front without adjusting the later positions would take out C instead of B.
    EXPECT_TRUE(RemoveEndpoints(rule, false, {0, 1, 3}));
    EXPECT_EQ(Order(rule.GetDestinations()), "CE");
    EXPECT_EQ(rule.GetDestinations()[0].GetUuid().GetCStr(), uuidOfC);
    EXPECT_EQ(rule.GetInputs().GetSize(), 1u);
    EXPECT_TRUE(RemoveEndpoints(rule, true, {0}));
    EXPECT_EQ(rule.GetInputs().GetSize(), 0u);
    EXPECT_EQ(Order(rule.GetDestinations()), "CE");
}

// Edit needs exactly one selected entry and remove at least one. Moving is for destinations only,
// with at least one entry selected but not all. With 2 of 3 destinations selected, edit is off and
// the other three are on.
TEST(TunnelRuleListTest, ButtonsFollowTheSelection)
{
    struct Row
    {
        // The number of selected entries, not a position.
        std::size_t selected;
        std::size_t entries;
        bool isDestination;
        bool edit, remove, up, down;
    } rows[] = {
        {0, 3, false, false, false, false, false}, {1, 3, false, true, true, false, false},
        {2, 3, false, false, true, false, false},  {0, 3, true, false, false, false, false},
        {1, 3, true, true, true, true, true},      {2, 3, true, false, true, true, true},
        // Every entry selected: a move could only bump into an end.
        {3, 3, true, false, true, false, false},   {1, 1, true, true, true, false, false},
    };
    for (const Row& row : rows) {
        const ListButtonStates states = GetListButtonStates(row.selected, row.entries, row.isDestination);
        EXPECT_EQ(states.edit, row.edit) << row.selected << "/" << row.entries << " " << row.isDestination;
        EXPECT_EQ(states.remove, row.remove) << row.selected << "/" << row.entries;
        EXPECT_EQ(states.up, row.up) << row.selected << "/" << row.entries << " " << row.isDestination;
        EXPECT_EQ(states.down, row.down) << row.selected << "/" << row.entries << " " << row.isDestination;
    }
}

TEST(TunnelRuleTextsTest, EntriesShowBothSidesAndWhatTheServiceKnows)
{
    FakeEditorService service;
    service.adapters = TypicalAdapters();
    // Two records share an id: the last one's address shows.
    service.adapters.push_back({L"eth0", L"eth0 second", L"192.168.2.99"});
    service.routerFound = true;
    service.externalAddress = L"203.0.113.7";
    // One resolver serves all the rows, as it would for one open dialog, so the request counts at
    // the end cover the whole table.
    ServiceTextResolver resolver(service);
    struct Row
    {
        // The adapter id is matched without regard to case, so LOOPBACK shows 127.0.0.1. An
        // adapter without an address to show gives <unknown>. In these rows the "> " mark appears
        // on accepting network inputs but not on pipes.
        RuleEndpoint endpoint;
        // Decides which half of a two-part endpoint leads, with the other in brackets. For inputs
        // the first identifier leads unless ACCEPTOR_WRITER is set. In both destination rows the
        // second identifier leads.
        bool input;
        std::wstring text;
    } rows[] = {
        {RuleEndpoint(L"tcp://*:80?adapter=all", true), true, L"> tcp://*:80"},
        {RuleEndpoint(L"tcp://*:80?adapter=LOOPBACK", true), true, L"> tcp://127.0.0.1:80"},
        {RuleEndpoint(L"udp://*:53?adapter=eth0", true), true, L"> udp://192.168.2.99:53"},
        {RuleEndpoint(L"tcp://*:80?adapter=wlan0", true), true, L"> tcp://<unknown>:80"},
        {RuleEndpoint(L"tcp://*:80?adapter=gone0", true), true, L"> tcp://<unknown>:80"},
        {RuleEndpoint(L"upnp_tcp://*:8080", true), true, L"> tcp://203.0.113.7:8080"},
        {RuleEndpoint(L"pipe://a/b/c", true), true, L"pipe://a/b/c"},
        {RuleEndpoint(L"bogus://whatever", false), false, L"bogus://whatever"},
        {RuleEndpoint(L"pipe://in", L"tcp://127.0.0.1:80", Korvane::Endpoint::ACCEPTOR_READER), true,
         L"pipe://in (tcp://127.0.0.1:80)"},
        {RuleEndpoint(L"pipe://in", L"pipe://out", Korvane::Endpoint::ACCEPTOR_NONE), true, L"pipe://in (pipe://out)"},
        {RuleEndpoint(L"pipe://in", L"pipe://out", Korvane::Endpoint::ACCEPTOR_WRITER), true, L"pipe://out (pipe://in)"},
        {RuleEndpoint(L"pipe://in", L"pipe://out", Korvane::Endpoint::ACCEPTOR_READER), false,
         L"pipe://out (pipe://in)"},
        // Each side that no module reads shows as stored.
        {RuleEndpoint(L"tcp://h:notaport", L"serial://ttyUSB0?baudrate=115200", Korvane::Endpoint::ACCEPTOR_NONE),
         false, L"serial://ttyUSB0 (tcp://h:notaport)"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(KorvaneShell::GetEndpointFullText(row.endpoint, row.input, resolver), row.text) << row.text;
    EXPECT_EQ(service.upnpRequests, 1) << "the kept address serves the dialog";
    EXPECT_EQ(service.refreshedAdapterRequests, 0);
}

TEST(TunnelRuleTextsTest, WithoutARouterTheExternalAddressIsUnknownAndAskedAgain)
{
    FakeEditorService service;
    ServiceTextResolver resolver(service);
    EXPECT_EQ(resolver.GetUpnpExternalHost(), L"<unknown>");
    // A failed search is not remembered, unlike a found address, so the second call asks the
    // service again.
    EXPECT_EQ(resolver.GetUpnpExternalHost(), L"<unknown>");
    EXPECT_EQ(service.upnpRequests, 2);
}

TEST(TunnelRuleTextsTest, TitlesHelpAndQuestionsNameTheVariant)
{
    // The first flag picks between a new and an edited rule, the second between the plain and the
    // FTP variant.
    EXPECT_EQ(MakeTunnelRuleTitle(true, false), L"New tunnel rule");
    EXPECT_EQ(MakeTunnelRuleTitle(false, false), L"Edit tunnel rule");
    EXPECT_EQ(MakeTunnelRuleTitle(true, true), L"New rule for FTP tunnel");
    EXPECT_EQ(MakeTunnelRuleTitle(false, true), L"Edit FTP tunnel rule");
    EXPECT_STREQ(GetTunnelRuleTexts(false).helpTopic, L"dialogs/rule-advanced");
    EXPECT_STREQ(GetTunnelRuleTexts(true).helpTopic, L"dialogs/ftp-tunnel-rule");
    // These texts are compared letter for letter, so a change of wording in the dialog needs the
    // same change here.
    EXPECT_EQ(RemoveEndpointsQuestion(true), L"Do you realy want to remove selected input endpoints?");
    EXPECT_EQ(RemoveEndpointsQuestion(false), L"Do you realy want to remove selected destination endpoints?");
}
