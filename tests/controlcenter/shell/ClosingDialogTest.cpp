/*
 * Checks the window that asks whether to close, and what becomes of the answer. One test builds
 * the dialog directly, finds its controls by name or id and checks their labels and places. The
 * other goes through ConfirmClosing, where wxTEST_DIALOG supplies the answer in place of a user,
 * and then reads the stored setting back.
 */
#include "ClosingDialog.h"
#include "Config.h"

#include "FrameTesting.h"
#include "GuiTesting.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/testing.h>

#include <gtest/gtest.h>

using namespace KorvaneShell;
using namespace KorvaneTest;

TEST(ClosingDialogTest, ShowsTheQuestionWithItsBoxAndButtons)
{
    ClosingDialog dialog(nullptr, kClosingWithUnsavedRules);
    EXPECT_EQ("Control Center closing", dialog.GetTitle());
    EXPECT_EQ("dialog", dialog.GetName());
    EXPECT_FALSE(dialog.HasFlag(wxSYSTEM_MENU) || dialog.HasFlag(wxCLOSE_BOX) || dialog.HasFlag(wxRESIZE_BORDER));

    auto* text = dynamic_cast<wxStaticText*>(dialog.FindWindow("staticText"));
    // The cast gives null for a missing control as well as for one of another type, and the
    // assertion ends the test before the pointer is used.
    ASSERT_NE(nullptr, text);
    wxString shown = text->GetLabel();
    shown.Replace("\n", " ");
    wxString expected = ClosingQuestionText(kClosingWithUnsavedRules);
    expected.Replace("\n", " ");
    // Wrapping turns blanks into line ends; nothing else changes.
    EXPECT_EQ(expected.Length(), shown.Length());
    EXPECT_TRUE(text->GetLabel().EndsWith("\n\nDo you want to close Control Center?"));

    auto* check = dynamic_cast<wxCheckBox*>(dialog.FindWindow("check"));
    ASSERT_NE(nullptr, check);
    EXPECT_EQ("Do not show this message in the future", check->GetLabel());
    EXPECT_EQ(7, check->GetFont().GetPointSize());
    EXPECT_FALSE(check->GetValue());

    auto* yes = dynamic_cast<wxButton*>(dialog.FindWindow(wxID_OK));
    auto* no = dynamic_cast<wxButton*>(dialog.FindWindow(wxID_CANCEL));
    ASSERT_NE(nullptr, yes);
    ASSERT_NE(nullptr, no);
    EXPECT_EQ("Yes", yes->GetLabel());
    EXPECT_EQ("No", no->GetLabel());
    EXPECT_EQ("button", yes->GetName());
    EXPECT_EQ("button", no->GetName());
    EXPECT_GE(yes->GetSize().x, 75);
    EXPECT_GE(yes->GetSize().y, 25);
    // Check box at the bottom left, "No" at the bottom right with "Yes" to its left, the text above.
    EXPECT_LT(yes->GetPosition().x, no->GetPosition().x);
    EXPECT_LT(check->GetPosition().x, yes->GetPosition().x);
    EXPECT_LT(text->GetRect().GetBottom(), check->GetPosition().y);
    // Keeps at least 10 pixels free to the right of "No".
    EXPECT_LE(no->GetRect().GetRight() + 10, dialog.GetClientSize().x);

    // Show returns at once, unlike ShowModal, so the picture can be taken without anybody
    // answering.
    dialog.Show();
    SaveScreenshot(ScreenshotOfWindow(dialog), "closing-question.png");
}

TEST(ClosingDialogTest, TheAnswerAndTheBoxAreKept)
{
    // The stored value follows the box alone: ticked gives 0 and unticked gives 1, even when the
    // answer is No. The return value follows the button alone.
    struct Row
    {
        bool tick;
        int answer;
        bool closes;
        long stored;
    } rows[] = {
        {false, wxID_OK, true, 1},
        {false, wxID_CANCEL, false, 1},
        {true, wxID_CANCEL, false, 0},
        {true, wxID_OK, true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.tick << " " << row.answer);
        Config config("");
        // Starting from 0 proves that the 1 expected for an unticked box is really written. It
        // also shows that ConfirmClosing asks whatever the key holds; choosing the questions
        // happens elsewhere.
        config.Write(kClosingWhileServiceActive.key, 0);
        wxTEST_DIALOG(EXPECT_EQ(row.closes, ConfirmClosing(nullptr, config, kClosingWhileServiceActive)),
                      wxExpectModal<ClosingDialog>(row.tick, row.answer));
        EXPECT_EQ(row.stored, config.ReadLong(kClosingWhileServiceActive.key, -1));
    }
}
