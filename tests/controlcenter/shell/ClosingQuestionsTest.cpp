/*
 * Checks which questions are due when the main window closes, their wording, and how an answer is
 * remembered. ChooseClosingQuestions reads one setting per question and combines it with the state
 * of the rules and the service. RememberClosingAnswer writes the same kind of setting, so a ticked
 * box keeps its question away at the next close.
 */
#include "ClosingQuestions.h"
#include "Config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KorvaneShell;

namespace {

// Reduces the questions to their keys but keeps their order, so the comparison also fails when the
// right questions come in the wrong order.
std::vector<std::string> KeysOf(const std::vector<ClosingQuestion>& questions)
{
    std::vector<std::string> keys;
    for (const ClosingQuestion& question : questions)
        keys.push_back(question.key);
    return keys;
}

} // namespace

TEST(ClosingQuestionsTest, AskedByPendingChangesAndTheRunningServiceUnlessTickedOff)
{
    // The keys are spelled out instead of taken from the constants, so renaming a stored setting
    // fails the test.
    const std::string rules = "/Show/Main/ClosingWhenHasNotSavedRules";
    const std::string service = "/Show/Main/ClosingWhenServiceIsActive";
    struct Row
    {
        const char* name;
        bool canVeto;
        bool hasChanges;
        bool started;
        int rulesKey;   // -1 missing, else the stored integer
        int serviceKey;
        std::vector<std::string> asked;
    } rows[] = {
        {"nothing pending, stopped", true, false, false, -1, -1, {}},
        {"pending changes", true, true, false, -1, -1, {rules}},
        {"service started", true, false, true, -1, -1, {service}},
        {"both, in this order", true, true, true, -1, -1, {rules, service}},
        {"a close that cannot be refused asks nothing", false, true, true, -1, -1, {}},
        {"ticked off", true, true, true, 0, 0, {}},
        {"one ticked off", true, true, true, 0, 1, {service}},
        {"shown again when stored true", true, true, false, 1, -1, {rules}},
    };
    for (const Row& row : rows) {
        // A new configuration for each row keeps the keys of one row out of the next, which
        // matters for the rows where a key must be missing. A missing key counts as "ask", the
        // same as 1.
        Config config("");
        if (row.rulesKey >= 0)
            config.Write(rules, row.rulesKey);
        if (row.serviceKey >= 0)
            config.Write(service, row.serviceKey);
        EXPECT_EQ(row.asked, KeysOf(ChooseClosingQuestions(config, row.canVeto, row.hasChanges, row.started)))
            << row.name;
    }
}

TEST(ClosingQuestionsTest, TextsAndTheAnswerKeptAfterEveryShowing)
{
    EXPECT_EQ("You are closing Control Center, but one or more rules still modified and not saved. If you do not "
              "want to lose these changes, please apply it first.\n\nDo you want to close Control Center?",
              ClosingQuestionText(kClosingWithUnsavedRules));
    EXPECT_EQ("After Control Center will be closed, the Korvane service will continue working in the  background. "
              "If you want to stop it, you should choose \"Stop Korvane\" into \"Service\" menu.\n\nDo you want to "
              "close Control Center?",
              ClosingQuestionText(kClosingWhileServiceActive));

    Config config("");
    // The last argument is the state of the box, so true stores 0, meaning do not ask again. The
    // second call shows that an unticked box overwrites an earlier 0 with 1.
    RememberClosingAnswer(config, kClosingWhileServiceActive, true);
    EXPECT_EQ(0, config.ReadLong(kClosingWhileServiceActive.key, -1)) << "stored as an integer";
    RememberClosingAnswer(config, kClosingWhileServiceActive, false);
    EXPECT_EQ(1, config.ReadLong(kClosingWhileServiceActive.key, -1));
}
