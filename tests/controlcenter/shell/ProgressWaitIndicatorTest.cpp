/*
 * Checks the waiting dialog by looking through the toolkit's own list of top-level windows, since
 * the indicator is only told to show, pulse and close. Nested Show calls stack up dialogs, and
 * Close takes away the newest, so the earlier text is visible again.
 */
#include "ProgressWaitIndicator.h"

#include "GuiTesting.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/progdlg.h>
#include <wx/stattext.h>

#include <gtest/gtest.h>

using namespace KorvaneShell;
using namespace KorvaneTest;

namespace {

std::vector<wxProgressDialog*> OpenProgressDialogs()
{
    std::vector<wxProgressDialog*> dialogs;
    // A closed dialog may stay in this list until the toolkit deletes it, so those already
    // scheduled for destruction are left out and the count drops right after Close.
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxProgressDialog*>(window))
            if (!wxTheApp->IsScheduledForDestruction(dialog))
                dialogs.push_back(dialog);
    return dialogs;
}

bool ShowsText(const wxWindow& window, const wxString& text)
{
    for (const wxWindow* child : window.GetChildren())
        if (const auto* label = dynamic_cast<const wxStaticText*>(child))
            if (label->GetLabel() == text)
                return true;
    return false;
}

} // namespace

TEST(ProgressWaitIndicatorTest, AnUntitledApplicationModalDialogWithTheTextOneAboveTheOtherWhenNested)
{
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "behind", wxPoint(0, 0), wxSize(400, 300));
    frame->Show();
    {
        ProgressWaitIndicator indicator;
        indicator.Show(L"Applying rule set changes, please wait...");
        std::vector<wxProgressDialog*> dialogs = OpenProgressDialogs();
        ASSERT_EQ(1u, dialogs.size());
        EXPECT_EQ("", dialogs[0]->GetTitle());
        EXPECT_EQ(nullptr, dialogs[0]->GetParent());
        EXPECT_TRUE(ShowsText(*dialogs[0], "Applying rule set changes, please wait..."));
        EXPECT_FALSE(frame->IsEnabled()) << "application-modal";
        for (int i = 0; i < 5; ++i)
            indicator.Pulse();
        EXPECT_TRUE(ShowsText(*dialogs[0], "Applying rule set changes, please wait...")) << "pulsing keeps the text";
        SaveScreenshot(ScreenshotOfWindow(*dialogs[0]), "request-wait.png");

        // A second Show without a Close in between must open another dialog and leave the first in
        // place.
        indicator.Show(L"Refreshing rule set, please wait...");
        ASSERT_EQ(2u, OpenProgressDialogs().size());
        indicator.Pulse();
        indicator.Close();
        ASSERT_EQ(1u, OpenProgressDialogs().size());
        EXPECT_TRUE(ShowsText(*OpenProgressDialogs()[0], "Applying rule set changes, please wait..."));
        indicator.Close();
        EXPECT_TRUE(OpenProgressDialogs().empty());
        EXPECT_TRUE(frame->IsEnabled());
        // With no dialog left, both calls must simply do nothing.
        indicator.Pulse();
        indicator.Close();
    }
    frame->Destroy();
    // The condition never holds, so the loop runs its full 0.1 seconds and can delete the frame.
    PumpUntil([] { return false; }, 0.1);
}
