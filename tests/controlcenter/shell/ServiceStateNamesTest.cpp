/*
 * Checks the table from state codes to state names and the splitting of a link target into action
 * words, which run on a recorder in the order written.
 */
#include "ServiceStateNames.h"

#include "RecordingStateActions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KorvaneShell;
using KorvaneTest::RecordingStateActions;

TEST(ServiceStateNamesTest, NamesOfTheStateCodes)
{
    // The index is the code, so 0 and 6 both give unknown; the codes tried outside 0 to 6 give an
    // empty name.
    const std::vector<std::wstring> names = {L"unknown", L"changed", L"started", L"stopped",
                                             L"error",   L"warning", L"unknown"};
    for (int code = 0; code < 7; ++code)
        EXPECT_EQ(names[code], ServiceStateName(code)) << code;
    for (int code : {-1, 7, 99})
        EXPECT_EQ(L"", ServiceStateName(code)) << code;
}

TEST(ServiceStateNamesTest, LinksRunTheirActionWordsInOrder)
{
    struct Case
    {
        const wchar_t* target;
        std::vector<std::string> done;
    } cases[] = {
        {L"applyChanges_bogus_clearState", {"apply", "clear"}},
        {L"serviceStart", {"start"}},
        {L"serviceStop_serviceLogShow", {"stop", "log"}},
        {L"clearState_cancelChanges_clearState", {"clear", "cancel", "clear"}},
        // Words compare with case; empty pieces and other pages do nothing.
        {L"ApplyChanges", {}},
        {L"__applyChanges__", {"apply"}},
        {L"", {}},
        {L"http://example.invalid/serviceStart", {}},
    };
    for (const Case& c : cases) {
        // One recorder per case, so that the actions of one target cannot count for the next.
        RecordingStateActions actions;
        RunStateLink(c.target, actions);
        EXPECT_EQ(c.done, actions.done) << std::wstring(c.target).size();
    }
}
