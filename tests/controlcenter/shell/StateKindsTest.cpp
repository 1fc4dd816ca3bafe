/*
 * Pins the rules that pick the one state the shell shows: which condition wins when several hold,
 * which shown states give way to a later event, and the sentence for each state. The tests are
 * tables of plain values passed to free functions, so no window or service is needed.
 */
#include "StateKinds.h"

#include <gtest/gtest.h>

using namespace KorvaneShell;

TEST(StateKindsTest, TheFirstThatHoldsChoosesTheKind)
{
    // The rows go down the order of precedence: lost connection, unsaved changes, error, warning,
    // then started or stopped. Conditions of lower rank are left on, so the second row has all
    // five flags set and must still give STATE_CHANGED.
    const struct
    {
        bool connected, changes, error, warning, started;
        StateKind kind;
    } rows[] = {
        {false, true, true, true, true, STATE_NOT_CONNECTED},
        {true, true, true, true, true, STATE_CHANGED},
        {true, false, true, true, false, STATE_NEW_ERROR},
        {true, false, false, true, true, STATE_NEW_WARNING},
        {true, false, false, false, true, STATE_STARTED},
        {true, false, false, false, false, STATE_STOPPED},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.kind, ChooseState(row.connected, row.changes, row.error, row.warning, row.started))
            << row.connected << row.changes << row.error << row.warning << row.started;
}

TEST(StateKindsTest, WhatANewErrorAWarningOrAStartedChangeMayReplace)
{
    // STATE_NEW_WARNING gives way to an error but not to another warning or a started change,
    // while STATE_CHANGED and STATE_NEW_ERROR yield to none of the three.
    const struct
    {
        StateKind shown;
        bool error, warning, started;
    } rows[] = {
        {STATE_NOT_CONNECTED, true, true, true},
        {STATE_CHANGED, false, false, false},
        {STATE_STARTED, true, true, true},
        {STATE_STOPPED, true, true, true},
        {STATE_NEW_ERROR, false, false, false},
        {STATE_NEW_WARNING, true, false, false},
        {STATE_CONNECTING, false, false, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.error, NewErrorMayReplace(row.shown)) << row.shown;
        EXPECT_EQ(row.warning, NewWarningMayReplace(row.shown)) << row.shown;
        EXPECT_EQ(row.started, StartedChangeMayReplace(row.shown)) << row.shown;
    }
}

TEST(StateKindsTest, Texts)
{
    EXPECT_EQ("Connection lost, Korvane status is unknown", StateText(STATE_NOT_CONNECTED));
    EXPECT_EQ("Some rules has been modified, but not saved", StateText(STATE_CHANGED));
    EXPECT_EQ("Korvane is on-line", StateText(STATE_STARTED));
    EXPECT_EQ("Korvane is off-line, all rules deactivated", StateText(STATE_STOPPED));
    EXPECT_EQ(StateText(STATE_NEW_ERROR), StateText(STATE_NEW_WARNING));
    EXPECT_EQ("Warning, Korvane working with errors, see log for details", StateText(STATE_NEW_ERROR));
    EXPECT_EQ("Connecting to Korvane, please wait...", StateText(STATE_CONNECTING));
}
