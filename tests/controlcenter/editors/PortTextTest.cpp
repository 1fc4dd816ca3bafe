/*
 * Covers the two steps a port text goes through: the filter applied while the user types, and the
 * conversion to a number. RestrictPortTextEdit() undoes an unwanted edit with the help of the last
 * valid text, which the caller keeps between calls. ParseNetworkPort() gives a port for any of the
 * texts tried here and warns when it had to fall back to 65535.
 */
#include "PortText.h"

#include "EditorFakes.h"

#include <gtest/gtest.h>

using namespace Editors;
using KorvaneTest::RecordingMessages;

// The limit is on the value and not on the length: "0000000065535" has 13 digits and passes
// without a warning. The 30-digit number is too big for 64 bits and must end at 65535 instead of
// wrapping. Since 65535 is also a proper port, the warning alone tells the two cases apart.
TEST(ParseNetworkPortTest, TrimmedDigitsUpTo65535ElseTheMaximumWithAWarning)
{
    struct Row
    {
        std::wstring text;
        uint16_t port;
        bool warned;
    } rows[] = {
        {L" 8080 ", 8080, false},
        {L"0", 0, false},
        {L"65535", 65535, false},
        {L"00080", 80, false},
        {L"0000000065535", 65535, false},
        {L"65536", 65535, true},
        {L"80a", 65535, true},
        {L"", 65535, true},
        {L"-1", 65535, true},
        {L"+80", 65535, true},
        {L"123456789012345678901234567890", 65535, true},
    };
    for (const Row& row : rows) {
        RecordingMessages messages;
        EXPECT_EQ(ParseNetworkPort(row.text, messages), row.port) << row.text;
        if (row.warned) {
            ASSERT_EQ(messages.warnings.size(), 1u) << row.text;
            EXPECT_EQ(messages.warnings[0], L"Network port value truncated from \"" + row.text + L"\" to \"65535\".");
        } else {
            EXPECT_TRUE(messages.warnings.empty()) << row.text;
        }
    }
}

// The user's text is put in as it is: a placeholder inside it is not filled again.
TEST(ParseNetworkPortTest, TheWarningFillsItsValuesOnce)
{
    RecordingMessages messages;
    ParseNetworkPort(L"%2%", messages);
    ASSERT_EQ(messages.warnings.size(), 1u);
    EXPECT_EQ(messages.warnings[0], L"Network port value truncated from \"%2%\" to \"65535\".");
}

// Blanks are allowed around the digits but not between them. Clearing the field leaves the last
// valid text at "80", so a letter typed next brings back "80" and not an empty field.
TEST(RestrictPortTextTest, KeepsDigitsAndRestoresTheLastValidText)
{
    struct Row
    {
        std::wstring lastValid;
        std::wstring typed;
        long caret;
        bool restore;
        std::wstring text;
        long caretAfter;
        std::wstring lastValidAfter;
    } rows[] = {
        {L"80", L"808", 3, false, L"808", 3, L"808"},
        {L"80", L"8a0", 2, true, L"80", 1, L"80"},     // the letter typed at 1: the caret stays before it
        {L"80", L"a80", 1, true, L"80", 0, L"80"},
        {L"80", L"80x", 3, true, L"80", 2, L"80"},
        {L"", L"x", 1, true, L"", 0, L""},
        {L"8", L"8xyz", 9, true, L"8", 1, L"8"},       // a caret past the kept text goes to its end
        {L"80", L"", 0, false, L"", 0, L"80"},         // clearing the field is allowed
        {L"80", L" 81 ", 3, false, L" 81 ", 3, L" 81 "},
        {L"80", L"8 1", 2, true, L"80", 1, L"80"},
    };
    for (const Row& row : rows) {
        // A copy is needed because the function takes this text by reference and updates it when
        // an edit is accepted.
        std::wstring lastValid = row.lastValid;
        const PortTextEdit edit = RestrictPortTextEdit(row.typed, row.caret, lastValid);
        EXPECT_EQ(edit.restore, row.restore) << row.typed;
        EXPECT_EQ(edit.text, row.text) << row.typed;
        // The caret is compared only after a restore, so caretAfter has no effect in the other
        // rows.
        if (row.restore) {
            EXPECT_EQ(edit.caret, row.caretAfter) << row.typed;
        }
        EXPECT_EQ(lastValid, row.lastValidAfter) << row.typed;
    }
}
