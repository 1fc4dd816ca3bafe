/*
 * Checks the logic behind the rule list without creating a list control. A rule is turned into
 * sort keys, a comparator orders two sets of keys by column and direction, and the sorted column
 * and directions are saved to and loaded from the configuration. The remaining tests cover the
 * limit on a fitted column's width and the menu items that a selection enables.
 */
#include "Config.h"
#include "RuleListMenuState.h"
#include "RuleListSettings.h"
#include "RuleSortKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace KorvaneShell;
using Korvane::BasicString;
using Korvane::RuleEndpoint;

namespace {

Korvane::TunnelRule Tunnel(const wchar_t* name, std::vector<const wchar_t*> inputs,
                           std::vector<const wchar_t*> destinations)
{
    Korvane::TunnelRule rule;
    rule.SetName(BasicString<wchar_t>(name));
    for (const wchar_t* input : inputs)
        rule.GetInputs().Append(RuleEndpoint(BasicString<wchar_t>(input), true));
    for (const wchar_t* destination : destinations)
        rule.GetDestinations().Append(RuleEndpoint(BasicString<wchar_t>(destination), false));
    return rule;
}

// The record has a full parameter string, yet the key test below expects only the record's name in
// the sort key.
Korvane::ServiceRule PortMapping(const wchar_t* name)
{
    Korvane::ServiceRule rule;
    rule.SetName(BasicString<wchar_t>(name));
    Korvane::ServiceRule::Service record;
    record.name = L"Upnpc";
    record.param = L"proto=tcp&ext_port=80&dest_host=h&dest_port=80&is_force=false&is_persistent=false";
    rule.GetServices().Append(record);
    return rule;
}

// The names in the order the comparator puts them.
std::vector<std::wstring> Sorted(std::vector<RuleSortKeys> rows, int column, bool ascending)
{
    // The sort needs a strict order, so rows that compare as 0 must not count as smaller. Being
    // stable, it leaves such rows in the order they were given.
    std::stable_sort(rows.begin(), rows.end(), [&](const RuleSortKeys& a, const RuleSortKeys& b) {
        return CompareRuleRows(a, b, column, ascending) < 0;
    });
    std::vector<std::wstring> names;
    for (const RuleSortKeys& row : rows)
        names.push_back(row.name);
    return names;
}

} // namespace

TEST(RuleSortingTest, KeysOfTunnelAndServiceRules)
{
    const Korvane::TunnelRule tunnel =
        Tunnel(L"t", {L"tcp://127.0.0.1:80", L"udp://:53?adapter=all", L"tcp://127.0.0.1:80"},
               {L"pipe://p", L"no scheme", L"a/b://c", L"://x"});
    EXPECT_EQ(L"127.0.0.1:80 :53?adapter=all B", GetRuleSortKey(tunnel, true));
    // Only a leading "name://" without "/" or ":" in the name goes.
    EXPECT_EQ(L"://x B a/b://c no scheme p", GetRuleSortKey(tunnel, false));
    const Korvane::ServiceRule mapping = PortMapping(L"m");
    EXPECT_EQ(L"A Upnpc", GetRuleSortKey(mapping, true));
    // Without destinations the mapping's key is empty, with no kind letter either, while a tunnel
    // without inputs still gives "B".
    EXPECT_EQ(L"", GetRuleSortKey(mapping, false));
    EXPECT_EQ(L"B", GetRuleSortKey(Korvane::TunnelRule(), true));
}

TEST(RuleSortingTest, ColumnsSortByTheirKeysInBothDirections)
{
    // Digits come before capital letters: the tunnel's "127.0.0.1:80 B" before the mapping's "A Upnpc".
    const std::vector<RuleSortKeys> rows = {
        GetRuleSortKeys(PortMapping(L"mapping"), -1),
        GetRuleSortKeys(Tunnel(L"tunnel", {L"tcp://127.0.0.1:80"}, {L"tcp://h:1"}), -1),
    };
    EXPECT_EQ((std::vector<std::wstring>{L"tunnel", L"mapping"}), Sorted(rows, 1, true));
    EXPECT_EQ((std::vector<std::wstring>{L"mapping", L"tunnel"}), Sorted(rows, 1, false));
    // The mapping's destination key is empty and so comes before the tunnel's "B h:1".
    EXPECT_EQ((std::vector<std::wstring>{L"mapping", L"tunnel"}), Sorted(rows, 2, true));

    // Disabled, enabled (online or stopped alike), then modified, added, deleted.
    const std::vector<RuleSortKeys> states = {
        {L"deleted", L"", L"", 2}, {L"online", L"", L"", -1}, {L"added", L"", L"", 1},
        {L"disabled", L"", L"", -2}, {L"modified", L"", L"", 0},
    };
    // Ascending follows the last number of each row: -2, -1, 0, 1, 2.
    EXPECT_EQ((std::vector<std::wstring>{L"disabled", L"online", L"modified", L"added", L"deleted"}),
              Sorted(states, 3, true));
    EXPECT_EQ((std::vector<std::wstring>{L"deleted", L"added", L"modified", L"online", L"disabled"}),
              Sorted(states, 3, false));

    // Names by code units, case first.
    const std::vector<RuleSortKeys> names = {
        {L"beta", L"", L"", 0}, {L"Beta", L"", L"", 0}, {L"alpha", L"", L"", 0}, {L"", L"", L"", 0}};
    // The empty name is first, and 'B' (0x42) comes before 'a' (0x61), so "Beta" precedes "alpha".
    EXPECT_EQ((std::vector<std::wstring>{L"", L"Beta", L"alpha", L"beta"}), Sorted(names, 0, true));
    // Equal rows must give 0 when descending too; a plain reversal of "less" would put each before
    // the other and break the sort.
    EXPECT_EQ(0, CompareRuleRows(names[0], names[0], 0, false));
}

TEST(RuleSortingTest, SortedColumnAndDirectionsThroughTheConfiguration)
{
    struct Case
    {
        long stored;   // -100: no key
        int sortedBy;
    } cases[] = {{-100, 4}, {2, 2}, {0, 0}, {3, 3}, {4, 4}, {7, 4}, {-1, 4}};
    // Columns 0 to 3 are taken as stored, and 4 stands for unsorted. A missing key and the
    // out-of-range values 7 and -1 end up as 4 too.
    for (const Case& c : cases) {
        // A new Config for each case keeps one row's key from reaching the next.
        Config config{std::string()};
        if (c.stored != -100)
            config.Write(Keys::kRuleListSortedBy, c.stored);
        RuleListSorting sorting;
        sorting.Load(config);
        EXPECT_EQ(c.sortedBy, sorting.GetSortedBy()) << c.stored;
        for (int column = 0; column < kRuleListColumns; ++column)
            EXPECT_FALSE(sorting.IsAscending(column)) << "a fresh configuration sorts descending";
    }

    Config config{std::string()};
    RuleListSorting sorting;
    sorting.Load(config);
    sorting.SortBy(1, true);   // another column: sorted in its stored direction, not flipped
    EXPECT_EQ(1, sorting.GetSortedBy());
    EXPECT_FALSE(sorting.IsAscending(1));
    // Column 1 is already the sorted one, so true now flips its direction from descending to
    // ascending. The call after it passes false and leaves the direction alone.
    sorting.SortBy(1, true);
    EXPECT_TRUE(sorting.IsAscending(1));
    sorting.SortBy(1, false);
    EXPECT_TRUE(sorting.IsAscending(1));
    // There is no column 9, so the call is ignored and column 1 stays sorted.
    sorting.SortBy(9, true);
    EXPECT_EQ(1, sorting.GetSortedBy());
    sorting.Save(config);
    // The default of -1 is neither a direction nor a column, so a key that was not written would
    // show. Ascending is stored as 1 and descending as 0, also for columns that were never sorted.
    EXPECT_EQ(1, config.ReadLong("/RuleList/Columns/Sort/SortedBy", -1));
    EXPECT_EQ(1, config.ReadLong("/RuleList/Columns/Sort/Direction/Inputs", -1));
    EXPECT_EQ(0, config.ReadLong("/RuleList/Columns/Sort/Direction/State", -1));

    RuleListSorting again;
    again.Load(config);
    EXPECT_EQ(1, again.GetSortedBy());
    EXPECT_TRUE(again.IsAscending(1));
    EXPECT_FALSE(again.IsAscending(0));

    // Unsorted writes no column.
    Config fresh{std::string()};
    // Nothing is loaded here: a new RuleListSorting starts out unsorted. Its directions are
    // written all the same.
    RuleListSorting unsorted;
    unsorted.Save(fresh);
    EXPECT_FALSE(fresh.HasEntry("/RuleList/Columns/Sort/SortedBy"));
    EXPECT_TRUE(fresh.HasEntry("/RuleList/Columns/Sort/Direction/Name"));
    EXPECT_EQ("/RuleList/Columns/Width/Destinations", RuleListWidthKey(2));
}

TEST(RuleSortingTest, AFittedColumnNearlyAsWideAsTheListIsNarrowed)
{
    EXPECT_EQ(100, LimitFittedWidth(100, 500));
    // The limit is 80 % of the list's width: 399 of 500 stays, while 400 is cut to 35 %, which is
    // 175. The result depends on the list alone, so 900 gives 175 too. For a list of 101, 35.35 is
    // rounded down to 35.
    EXPECT_EQ(399, LimitFittedWidth(399, 500));
    EXPECT_EQ(175, LimitFittedWidth(400, 500));
    EXPECT_EQ(175, LimitFittedWidth(900, 500));
    EXPECT_EQ(35, LimitFittedWidth(81, 101));
}

TEST(RuleListMenuStateTest, ItemsFollowTheSelection)
{
    struct Case
    {
        const char* what;
        RuleSelection selection;
        bool connected;
        bool copied;
        // Edit needs a single rule that is not deleted. Paste follows the copied rules, even with
        // no selection and no connection. The last two rows differ only in the connection: losing
        // it turns off enable, disable and apply/cancel, but not cut, copy and delete.
        RuleListMenuState state;   // edit cut copy paste enable disable apply/cancel delete
    } cases[] = {
        {"nothing selected", {0, 0, 0, 0, 0}, true, false, {false, false, false, false, false, false, false, false}},
        {"copied rules", {0, 0, 0, 0, 0}, false, true, {false, false, false, true, false, false, false, false}},
        {"one enabled rule", {1, 1, 0, 0, 1}, true, false, {true, true, true, false, false, true, false, true}},
        {"one deleted rule", {1, 0, 1, 0, 1}, true, false, {false, false, true, false, false, true, true, false}},
        {"two rules", {2, 2, 1, 1, 1}, true, false, {false, true, true, false, true, true, true, true}},
        {"disconnected", {2, 2, 1, 1, 1}, false, false, {false, true, true, false, false, false, false, true}},
    };
    for (const Case& c : cases) {
        // Adds the row's description to a failure, since the checks below name only the field.
        SCOPED_TRACE(c.what);
        const RuleListMenuState state = GetRuleListMenuState(c.selection, c.connected, c.copied);
        EXPECT_EQ(c.state.edit, state.edit);
        EXPECT_EQ(c.state.cut, state.cut);
        EXPECT_EQ(c.state.copy, state.copy);
        EXPECT_EQ(c.state.paste, state.paste);
        EXPECT_EQ(c.state.enable, state.enable);
        EXPECT_EQ(c.state.disable, state.disable);
        EXPECT_EQ(c.state.applyOrCancel, state.applyOrCancel);
        EXPECT_EQ(c.state.remove, state.remove);
    }
}
