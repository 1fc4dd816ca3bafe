/*
 * Exercises the functions that keep a map of rules by UUID and, beside it, a map of change marks,
 * with no window or service involved. The tests follow a mark through its life. An import or an
 * unsent rule sets it, a deletion request changes or removes it, and a refresh uses it to choose
 * between the local and the fetched copy. Applying moves marks into a plan, and what could not be
 * sent is put back from that plan. Rules and marks are joined only by UUID, so a rule can be in
 * the map without a mark.
 */
#include "RuleModel.h"

#include "RuleFixtures.h"

#include <gtest/gtest.h>

using namespace KorvaneShell;
using namespace KorvaneTest;

namespace {

// A missing UUID gives a placeholder text, so a failed expectation prints it instead of
// dereferencing end().
std::wstring NameOf(const RuleMap& rules, const std::wstring& uuid)
{
    const auto found = rules.find(uuid);
    return found == rules.end() ? L"<none>" : found->second->GetName().GetCStr();
}

// The map owns its rules, so this stores a copy. The copy is made as RuleType, the static type of
// the argument, which keeps a tunnel rule a tunnel rule behind the base pointer. A second Put
// under the same UUID replaces the first.
template <typename RuleType>
void Put(RuleMap& rules, const RuleType& rule)
{
    rules[rule.GetUuid().GetCStr()] = std::make_unique<RuleType>(rule);
}

// The two kinds come as separate lists because an initializer_list holds one type. Both end up in
// the same set, services first.
Korvane::RuleSet SetOf(std::initializer_list<Korvane::TunnelRule> tunnels,
                       std::initializer_list<Korvane::ServiceRule> services = {})
{
    Korvane::RuleSet set;
    for (const auto& rule : services)
        set.Append(rule);
    for (const auto& rule : tunnels)
        set.Append(rule);
    return set;
}

// Expands the tails with the same RuleUuid that the expectations use as map keys. The result is a
// set, so the order of the tails does not matter.
std::set<std::wstring> Uuids(std::initializer_list<const char*> tails)
{
    std::set<std::wstring> uuids;
    for (const char* tail : tails)
        uuids.insert(RuleUuid(tail));
    return uuids;
}

} // namespace

TEST(RuleModelTest, ARefreshTakesTheServicesRulesExceptWhatIsMarked)
{
    RuleMap local;
    Put(local, MakeTunnelRule("1", L"local unmarked"));
    Put(local, MakeTunnelRule("2", L"local edit"));
    Put(local, MakeTunnelRule("3", L"local tunnel"));
    Put(local, MakeTunnelRule("4", L"pasted"));
    Put(local, MakeTunnelRule("5", L"gone on the service"));
    // Rules 1 and 5 have no mark, so the fetched set alone decides about them. Rules 2 and 3 have
    // the same mark and differ in the kind of rule that is fetched under their UUID.
    const ChangeMarks marks{{RuleUuid("2"), CHANGE_MODIFIED}, {RuleUuid("3"), CHANGE_MODIFIED},
                            {RuleUuid("4"), CHANGE_ADDED}};

    // The service's copy of 2 is disabled and has another name, so the merged rule shows which
    // side each of the two values came from.
    const Korvane::RuleSet fetched =
        SetOf({MakeTunnelRule("1", L"service 1"), MakeTunnelRule("2", L"service 2", false)},
              {MakeServiceRule("3", L"service rule under a tunnel's UUID")});
    const RuleMap merged = MergeFetchedRules(local, marks, fetched);

    EXPECT_EQ(L"service 1", NameOf(merged, RuleUuid("1"))) << "unmarked: the service's copy";
    EXPECT_EQ(L"local edit", NameOf(merged, RuleUuid("2"))) << "marked: the local copy";
    EXPECT_FALSE(merged.at(RuleUuid("2"))->IsEnabled()) << "with the service's enabled flag";
    EXPECT_EQ(L"service rule under a tunnel's UUID", NameOf(merged, RuleUuid("3"))) << "a kind mismatch";
    EXPECT_FALSE(IsTunnelRule(*merged.at(RuleUuid("3"))));
    EXPECT_EQ(L"pasted", NameOf(merged, RuleUuid("4"))) << "marked and not on the service: stays";
    EXPECT_EQ(0u, merged.count(RuleUuid("5"))) << "unmarked and not on the service: dropped";
    // Of the five local rules only 5 goes, and the fetched set brings no new UUID: 5 - 1 = 4.
    EXPECT_EQ(4u, merged.size());
    EXPECT_EQ(L"local edit", NameOf(local, RuleUuid("2"))) << "the old map is left as it was";
}

TEST(RuleModelTest, UniqueNamesCountFromTwoAgainstEveryRuleCaseSensitive)
{
    RuleMap rules;
    Put(rules, MakeTunnelRule("1", L"web"));
    Put(rules, MakeTunnelRule("2", L"web (2)"));
    Put(rules, MakeTunnelRule("3", L"Mail"));
    // "web" skips the taken "web (2)" and becomes "web (3)". "mail" is free because only "Mail"
    // exists. A number already in the name is not parsed: "web (2)" gets a second suffix instead
    // of counting on to 3. An empty name stays empty.
    const struct
    {
        const wchar_t* name;
        const wchar_t* unique;
    } rows[] = {
        {L"web", L"web (3)"},
        {L"mail", L"mail"},
        {L"Mail", L"Mail (2)"},
        {L"web (2)", L"web (2) (2)"},
        {L"", L""},
    };
    // The results are not put into the map, so each row is tested against the same three rules.
    for (const auto& row : rows)
        EXPECT_EQ(row.unique, MakeUniqueName(rules, row.name)) << row.name;
}

TEST(RuleModelTest, PasteGivesNewUuidsAndNumberedNamesMarkedAdded)
{
    RuleMap rules;
    ChangeMarks marks;
    Put(rules, MakeTunnelRule("1", L"web"));
    // One pasted rule has the UUID of an existing rule and both have its name, so the new names
    // must avoid each other as well as the original.
    const Korvane::RuleSet pasted = SetOf({MakeTunnelRule("1", L"web"), MakeTunnelRule("2", L"web")});

    // With false as the last argument, rules come in as new ones even when their UUID is known;
    // true replaces the known ones.
    EXPECT_EQ(2u, ImportRuleSet(rules, marks, pasted, false));

    ASSERT_EQ(3u, rules.size());
    EXPECT_EQ(L"web", NameOf(rules, RuleUuid("1"))) << "the original is untouched";
    EXPECT_EQ(0u, rules.count(RuleUuid("2"))) << "pasted rules get new UUIDs";
    std::set<std::wstring> names;
    // The new UUIDs cannot be predicted, so the pasted rules are found through their marks. A mark
    // without a rule makes at() throw, and a rule of the wrong kind makes the cast throw.
    for (const auto& mark : marks) {
        EXPECT_EQ(CHANGE_ADDED, mark.second);
        const auto& tunnel = dynamic_cast<const Korvane::TunnelRule&>(*rules.at(mark.first));
        // One side is a std::wstring so that the texts are compared and not two pointers.
        EXPECT_NE(std::wstring(pasted.GetTunnels()[0].GetInputs()[0].GetUuid().GetCStr()),
                  tunnel.GetInputs()[0].GetUuid().GetCStr())
            << "the endpoints get new UUIDs too";
        names.insert(tunnel.GetName().GetCStr());
    }
    EXPECT_EQ(2u, marks.size());
    // The extra parentheses keep the preprocessor from splitting the macro argument at the commas
    // between the braces.
    EXPECT_EQ((std::set<std::wstring>{L"web (2)", L"web (3)"}), names);
}

TEST(RuleModelTest, RestoreReplacesKnownRulesAndAddsUnknownOnesTwiceGivesModified)
{
    RuleMap rules;
    ChangeMarks marks;
    Put(rules, MakeTunnelRule("1", L"web"));
    const Korvane::RuleSet backup = SetOf({MakeTunnelRule("1", L"restored"), MakeTunnelRule("2", L"restored")});

    EXPECT_EQ(2u, ImportRuleSet(rules, marks, backup, true));
    EXPECT_EQ(L"restored", NameOf(rules, RuleUuid("1")));
    EXPECT_EQ(L"restored (2)", NameOf(rules, RuleUuid("2"))) << "the name was taken when it came in";
    EXPECT_EQ((ChangeMarks{{RuleUuid("1"), CHANGE_MODIFIED}, {RuleUuid("2"), CHANGE_ADDED}}), marks);

    // Rule 2 is in the model by now, so the second restore replaces it and its mark goes from
    // added to modified. Its name goes back to "restored" although rule 1 has that name too: only
    // rules that come in as new are numbered.
    ImportRuleSet(rules, marks, backup, true);
    EXPECT_EQ((ChangeMarks{{RuleUuid("1"), CHANGE_MODIFIED}, {RuleUuid("2"), CHANGE_MODIFIED}}), marks);
    EXPECT_EQ(L"restored", NameOf(rules, RuleUuid("2"))) << "a known UUID takes the backup's content";

    // An empty backup changes nothing; rules that a backup lacks are not removed.
    EXPECT_EQ(0u, ImportRuleSet(rules, marks, Korvane::RuleSet(), true));
    EXPECT_EQ(2u, rules.size());
}

TEST(RuleModelTest, APastedRuleDeletedBeforeApplyIsDroppedByTheRefreshAndNeverSent)
{
    RuleMap rules;
    ChangeMarks marks;
    Put(rules, MakeTunnelRule("1", L"web"));
    ImportRuleSet(rules, marks, SetOf({MakeTunnelRule("1", L"web")}), false);
    // Rule 1 is unmarked, so the only mark belongs to the pasted rule. The UUID is copied because
    // the next call erases that entry.
    const std::wstring pasted = marks.begin()->first;

    EXPECT_TRUE(MarkForDeletion(marks, {pasted}).empty()) << "nothing to delete on the service";
    EXPECT_TRUE(marks.empty());
    EXPECT_TRUE(TakeChangesToApply(rules, marks, nullptr).IsEmpty());

    // MarkForDeletion does not get the rule map, so the pasted rule is still in it. Without a mark
    // and unknown to the service, it goes in this merge.
    const RuleMap refreshed = MergeFetchedRules(rules, marks, SetOf({MakeTunnelRule("1", L"web")}));
    EXPECT_EQ(1u, refreshed.size());
    EXPECT_EQ(0u, refreshed.count(pasted));
}

TEST(RuleModelTest, DeletingSendsUnmarkedRulesAndMarksTheOthers)
{
    ChangeMarks marks{{RuleUuid("2"), CHANGE_MODIFIED}, {RuleUuid("3"), CHANGE_ADDED}, {RuleUuid("4"), CHANGE_DELETED}};
    // The returned UUIDs are those to delete on the service: only the unmarked 1, which gets no
    // mark. Modified 2 becomes deleted, added 3 loses its mark, and 4 stays deleted.
    EXPECT_EQ(Uuids({"1"}), MarkForDeletion(marks, Uuids({"1", "2", "3", "4"})));
    EXPECT_EQ((ChangeMarks{{RuleUuid("2"), CHANGE_DELETED}, {RuleUuid("4"), CHANGE_DELETED}}), marks);
}

TEST(RuleModelTest, ApplySendsDeletionsAndUpdatesOfTheMarksItTakes)
{
    RuleMap rules;
    for (const char* tail : {"1", "2", "3", "4"})
        Put(rules, MakeTunnelRule(tail, L"rule"));
    const ChangeMarks both{{RuleUuid("1"), CHANGE_DELETED}, {RuleUuid("2"), CHANGE_MODIFIED},
                           {RuleUuid("3"), CHANGE_ADDED}};
    const std::set<std::wstring> selection = Uuids({"1", "4"});
    const struct
    {
        const char* name;
        ChangeMarks marks;
        // Null takes all marks. A set takes only the marks of its UUIDs: {1, 4} takes the deletion
        // of 1, finds no mark for 4, and leaves 2 and 3 marked.
        const std::set<std::wstring>* selection;
        std::set<std::wstring> deletions;
        uint32_t updates;
        ChangeMarks left;
    } rows[] = {
        {"none", {}, nullptr, {}, 0, {}},
        {"deletions only", {{RuleUuid("1"), CHANGE_DELETED}}, nullptr, Uuids({"1"}), 0, {}},
        {"changes only", {{RuleUuid("2"), CHANGE_MODIFIED}, {RuleUuid("3"), CHANGE_ADDED}}, nullptr, {}, 2, {}},
        {"both", both, nullptr, Uuids({"1"}), 2, {}},
        {"selected", both, &selection, Uuids({"1"}), 0,
         {{RuleUuid("2"), CHANGE_MODIFIED}, {RuleUuid("3"), CHANGE_ADDED}}},
    };
    for (const auto& row : rows) {
        // Taking removes marks from the map it is given, so each row works on a copy.
        ChangeMarks marks = row.marks;
        const ApplyPlan plan = TakeChangesToApply(rules, marks, row.selection);
        EXPECT_EQ(row.deletions, plan.deletions) << row.name;
        EXPECT_EQ(row.updates, plan.updates.GetSize()) << row.name;
        EXPECT_EQ(row.left, marks) << row.name;
        EXPECT_EQ(row.deletions.empty() && row.updates == 0, plan.IsEmpty()) << row.name;
    }
}

TEST(RuleModelTest, AFailedApplyPutsBackTheMarksOfWhatDidNotArrive)
{
    RuleMap rules;
    for (const char* tail : {"1", "2", "3"})
        Put(rules, MakeTunnelRule(tail, L"rule"));
    // The marks are split by the part of the plan they end up in, because deletions and updates
    // can fail independently.
    const ChangeMarks deleted{{RuleUuid("1"), CHANGE_DELETED}};
    const ChangeMarks updated{{RuleUuid("2"), CHANGE_MODIFIED}, {RuleUuid("3"), CHANGE_ADDED}};
    ChangeMarks all = deleted;
    all.insert(updated.begin(), updated.end());
    const struct
    {
        bool deletionsSent;
        bool updatesSent;
        ChangeMarks left;
    } rows[] = {
        {true, true, {}},
        {false, true, deleted},
        {true, false, updated},
        {false, false, all},
    };
    for (const auto& row : rows) {
        ChangeMarks marks = all;
        const ApplyPlan plan = TakeChangesToApply(rules, marks, nullptr);
        // Unless the marks are empty here, a mark that was never taken would pass for one that was
        // put back.
        ASSERT_TRUE(marks.empty());
        KeepUnsentChanges(rules, marks, plan, row.deletionsSent, row.updatesSent);
        EXPECT_EQ(row.left, marks) << row.deletionsSent << row.updatesSent;
    }

    // Now the model changes between taking the plan and learning that both parts failed: 2 gets a
    // new mark and 3 loses its rule.
    ChangeMarks marks = all;
    const ApplyPlan plan = TakeChangesToApply(rules, marks, nullptr);
    marks[RuleUuid("2")] = CHANGE_DELETED;
    // A RuleMap holds unique_ptrs and has no copy constructor to use, hence CopyRules.
    RuleMap without = CopyRules(rules);
    without.erase(RuleUuid("3"));
    KeepUnsentChanges(without, marks, plan, false, false);
    EXPECT_EQ(CHANGE_DELETED, marks.at(RuleUuid("2"))) << "a mark set meanwhile wins";
    EXPECT_EQ(0u, marks.count(RuleUuid("3"))) << "no mark without its rule";
}

TEST(RuleModelTest, ARuleTheServiceDidNotTakeStaysMarked)
{
    RuleMap rules;
    ChangeMarks marks;
    Put(rules, MakeTunnelRule("1", L"before"));
    // The known UUID has its content replaced, the unknown one is inserted, and both get the mark
    // that is passed in.
    KeepUnsentRule(rules, marks, MakeTunnelRule("1", L"edited"), CHANGE_MODIFIED);
    KeepUnsentRule(rules, marks, MakeServiceRule("2", L"new"), CHANGE_ADDED);
    EXPECT_EQ(L"edited", NameOf(rules, RuleUuid("1")));
    EXPECT_FALSE(IsTunnelRule(*rules.at(RuleUuid("2"))));
    EXPECT_EQ((ChangeMarks{{RuleUuid("1"), CHANGE_MODIFIED}, {RuleUuid("2"), CHANGE_ADDED}}), marks);
}

TEST(RuleModelTest, SelectionCounts)
{
    RuleMap rules;
    Put(rules, MakeTunnelRule("1", L"enabled"));
    Put(rules, MakeTunnelRule("2", L"disabled", false));
    Put(rules, MakeTunnelRule("3", L"added disabled", false));
    Put(rules, MakeTunnelRule("4", L"deleted"));
    const ChangeMarks marks{{RuleUuid("3"), CHANGE_ADDED}, {RuleUuid("4"), CHANGE_DELETED}};
    const std::set<std::wstring> selected = Uuids({"1", "2", "3", "4", "9"});

    // Only the marks are consulted, so 9 counts although no rule has it: 1, 2, 3 and 9 make 4.
    EXPECT_EQ(4u, CountNotDeleted(marks, selected)) << "a UUID outside the model counts too";
    EXPECT_EQ(2u, CountChanged(marks, selected));
    // Of the disabled rules 2 and 3, the added 3 is left out. Among the enabled ones, 1 and 4 both
    // count despite the deletion mark on 4.
    EXPECT_EQ(1u, CountWithEnabled(rules, marks, selected, false)) << "added rules are not counted";
    EXPECT_EQ(2u, CountWithEnabled(rules, marks, selected, true)) << "deleted ones are";
    EXPECT_EQ(0u, CountNotDeleted(marks, {}));
}

TEST(RuleModelTest, CollectedRulesAreInUuidOrderWhateverTheirMarks)
{
    // The rules go in as 3, 1, 2, so the expected order can only come from the map's keys. The set
    // keeps the kinds apart, which leaves 2 before 3 among the tunnels.
    RuleMap rules;
    Put(rules, MakeTunnelRule("3", L"third"));
    Put(rules, MakeServiceRule("1", L"first"));
    Put(rules, MakeTunnelRule("2", L"second"));
    const Korvane::RuleSet all = CollectRules(rules, nullptr);
    ASSERT_EQ(1u, all.GetServices().GetSize());
    ASSERT_EQ(2u, all.GetTunnels().GetSize());
    EXPECT_EQ(std::wstring(L"second"), all.GetTunnels()[0].GetName().GetCStr());
    EXPECT_EQ(std::wstring(L"third"), all.GetTunnels()[1].GetName().GetCStr());

    // No rule has 7, and it is skipped without an error.
    const std::set<std::wstring> some = Uuids({"3", "7"});
    const Korvane::RuleSet selected = CollectRules(rules, &some);
    ASSERT_EQ(1u, selected.GetSize());
    EXPECT_EQ(std::wstring(L"third"), selected.GetTunnels()[0].GetName().GetCStr());
}
