/*
 * Checks the wording of the status line and the rule count of the service. When the first flag is
 * false, the rule text is empty and the service is unknown, whatever the second argument says.
 */
#include "StatusTexts.h"

#include <Korvane/Rules.h>

#include <gtest/gtest.h>

using namespace KorvaneShell;

TEST(StatusTextsTest, TextsOfTheStatusLine)
{
    EXPECT_EQ("rules: 2", RulesStatusText(true, 2));
    EXPECT_EQ("", RulesStatusText(false, 2));
    EXPECT_EQ("control center status: connected", ConnectionStatusText(true));
    EXPECT_EQ("control center status: disconnected", ConnectionStatusText(false));
    EXPECT_EQ("service status: started", ServiceStatusText(true, true));
    EXPECT_EQ("service status: stopped", ServiceStatusText(true, false));
    EXPECT_EQ("service status: unknown", ServiceStatusText(false, true));
}

TEST(StatusTextsTest, RulesCountedLessThoseMarkedAddedOrDeleted)
{
    RuleMap rules;
    for (const wchar_t* uuid : {L"a", L"b", L"c", L"d", L"e"})
        rules[uuid].reset(new Korvane::TunnelRule());
    // a is marked added and b deleted, so both drop out; c is only modified and still counts: 5 -
    // 2 = 3.
    const ChangeMarks marks = {{L"a", CHANGE_ADDED}, {L"b", CHANGE_DELETED}, {L"c", CHANGE_MODIFIED}};
    EXPECT_EQ(3u, CountServiceRules(rules, marks));
    EXPECT_EQ(5u, CountServiceRules(rules, {}));
}
