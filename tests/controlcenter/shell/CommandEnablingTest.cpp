/*
 * Checks which commands are available for a given state of the connection, service, rules,
 * selection and clipboard. Each row fills a CommandInputs, and EnableCommands turns it into pairs
 * of command id and flag. Enabled keeps the ids whose flag is set, and the expected sets are built
 * up from smaller ones with Plus. A last test checks that the result names every command, enabled
 * or not.
 */
#include "CommandEnabling.h"
#include "Commands.h"

#include <gtest/gtest.h>

#include <set>

using namespace KorvaneShell;

namespace {

std::set<int> Enabled(const CommandInputs& inputs)
{
    std::set<int> ids;
    for (const auto& command : EnableCommands(inputs))
        if (command.second)
            ids.insert(command.first);
    return ids;
}

// The first set is taken by value, so shared sets such as kConnected stay unchanged. kConnected is
// itself built here from kAlways before the tests run; objects in one source file are initialized
// in the order of their definitions, so kAlways has to stay above it.
std::set<int> Plus(std::set<int> ids, const std::set<int>& more)
{
    ids.insert(more.begin(), more.end());
    return ids;
}

// Exit, Select All, the sort commands and the Help menu; of the tools only Help Topics and Submit Issue.
const std::set<int> kAlways = {wxID_EXIT, wxID_SELECTALL, 6020, 6021, 6022, 6023,
                               wxID_HELP_CONTENTS, 6000, 6001, 6002, wxID_ABOUT};
// Connected, service stopped, nothing in the model.
const std::set<int> kConnected = Plus(kAlways, {6003, 6004, 6005, 6006, 6009, 6026, 6029, 6024});

CommandInputs Connected()
{
    CommandInputs inputs;
    inputs.connected = true;
    return inputs;
}

// The conditional expression picks one of the two counters as the target of the assignment, so
// exactly one of them becomes 1 and the other stays 0.
CommandInputs OneSelected(bool enabled)
{
    CommandInputs inputs = Connected();
    inputs.rules = 3;
    inputs.selected = 1;
    inputs.selectedNotDeleted = 1;
    (enabled ? inputs.selectedEnabled : inputs.selectedDisabled) = 1;
    return inputs;
}

} // namespace

TEST(CommandEnablingTest, FollowsConnectionServiceModelSelectionAndClipboard)
{
    struct Row
    {
        const char* name;
        CommandInputs inputs;
        std::set<int> enabled;
    };
    std::vector<Row> rows;
    rows.push_back({"start-up", CommandInputs(), kAlways});

    // Every input is filled except connected, which stays false, so anything enabled beyond
    // kAlways would show that the connection was not checked first.
    CommandInputs stale;
    stale.started = true;
    stale.selected = 2;
    stale.rules = 3;
    stale.hasChanges = true;
    stale.clipboardFilled = true;
    stale.selectedNotDeleted = stale.selectedChanged = stale.selectedEnabled = stale.selectedDisabled = 2;
    rows.push_back({"not connected: the model and the selection count as none", stale, kAlways});

    rows.push_back({"connected, stopped, empty", Connected(), kConnected});

    CommandInputs started = Connected();
    started.started = true;
    // Starting the service swaps two commands: 6024 goes and 6025 comes.
    std::set<int> startedIds = kConnected;
    startedIds.erase(6024);
    rows.push_back({"connected, started", started, Plus(startedIds, {6025})});

    CommandInputs clipboard = Connected();
    clipboard.rules = 2;
    clipboard.clipboardFilled = true;
    // 6014 comes from the filled clipboard, while 6007 and 6019 come from having rules at all; the
    // last row has those two without a clipboard.
    rows.push_back({"paste without a selection; copy needs one", clipboard, Plus(kConnected, {6014, 6007, 6019})});

    const std::set<int> oneSelected = Plus(kConnected, {6007, 6019, 6008, 6013, 6015, 6018, 6012});
    rows.push_back({"one enabled rule selected", OneSelected(true), Plus(oneSelected, {6011})});
    rows.push_back({"one disabled rule selected", OneSelected(false), Plus(oneSelected, {6010})});

    // Against the single enabled rule, only 6012 drops out.
    CommandInputs two = OneSelected(true);
    two.selected = two.selectedNotDeleted = two.selectedEnabled = 2;
    rows.push_back({"edit needs exactly one", two, Plus(kConnected, {6007, 6019, 6008, 6013, 6015, 6018, 6011})});

    // selectedNotDeleted stays 0, which removes 6012, 6015 and 6018. The rule still counts as
    // enabled, so 6011 remains, and as changed, which brings 6016 and 6017.
    CommandInputs deleted = Connected();
    deleted.rules = 3;
    deleted.hasChanges = true;
    deleted.selected = 1;
    deleted.selectedChanged = 1;
    deleted.selectedEnabled = 1;
    rows.push_back({"one rule marked deleted: no edit, cut or delete", deleted,
                    Plus(kConnected, {6007, 6019, 6008, 6013, 6011, 6016, 6017, 6027, 6028})});

    CommandInputs added = Connected();
    added.rules = 1;
    added.hasChanges = true;
    // Both selectedEnabled and selectedDisabled stay 0, so neither 6010 nor 6011 is expected.
    added.selected = added.selectedNotDeleted = added.selectedChanged = 1;
    rows.push_back({"one rule marked added: neither enable nor disable", added,
                    Plus(kConnected, {6007, 6019, 6008, 6013, 6015, 6018, 6012, 6016, 6017, 6027, 6028})});

    CommandInputs unselectedChanges = Connected();
    unselectedChanges.rules = 2;
    unselectedChanges.hasChanges = true;
    rows.push_back({"changes elsewhere: only the whole apply and cancel", unselectedChanges,
                    Plus(kConnected, {6007, 6019, 6027, 6028})});

    for (const Row& row : rows)
        EXPECT_EQ(row.enabled, Enabled(row.inputs)) << row.name;
}

// The flags are ignored here. Comparing whole sets catches a command left out as well as an
// unexpected one: 30 ids from 6000 to 6029 and four of the toolkit's own.
TEST(CommandEnablingTest, CoversEveryCommandOfTheMenusAndTools)
{
    std::set<int> ids;
    for (const auto& command : EnableCommands(CommandInputs()))
        ids.insert(command.first);
    std::set<int> expected = {wxID_EXIT, wxID_ABOUT, wxID_HELP_CONTENTS, wxID_SELECTALL};
    for (int id = 6000; id <= 6029; ++id)
        expected.insert(id);
    EXPECT_EQ(expected, ids);
}
