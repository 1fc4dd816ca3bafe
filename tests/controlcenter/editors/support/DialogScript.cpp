/*
 * Answers modal dialogs from a queue of steps and finds and clicks their controls. The toolkit
 * calls Enter before a modal run; Enter records the dialog, takes the front step and either
 * returns its code, so the dialog never shows, or queues the action on the dialog and lets the run
 * start. The lookups share one depth-first search that stops at the first match, and both click
 * helpers end in Click.
 */
#include "DialogScript.h"

#include "GuiTesting.h"

#include <wx/button.h>
#include <wx/msgdlg.h>

#include <gtest/gtest.h>

namespace KorvaneTest {

namespace {

wxWindow* FindWindowWhere(wxWindow& window, const std::function<bool(wxWindow&)>& match)
{
    if (match(window))
        return &window;
    for (wxWindow* child : window.GetChildren()) {
        if (wxWindow* found = FindWindowWhere(*child, match))
            return found;
    }
    return nullptr;
}

void Click(wxWindow* button)
{
    ASSERT_NE(button, nullptr);
    // The event below goes straight to the handlers and would reach them even on a disabled
    // button, which no user could click.
    ASSERT_TRUE(button->IsEnabled()) << button->GetLabel();
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
}

} // namespace

void DialogScript::Drive(const wxString& title, Action action)
{
    m_steps.push_back(Step{title, std::move(action), wxID_NONE});
}

void DialogScript::Answer(const wxString& title, int code)
{
    m_steps.push_back(Step{title, Action(), code});
}

int DialogScript::Enter(wxDialog* dialog)
{
    std::string seen = dialog->GetTitle().utf8_string();
    if (const auto* box = dynamic_cast<wxMessageDialogBase*>(dialog))
        seen += ": " + box->GetMessage().utf8_string();
    m_seen.push_back(seen);
    if (m_steps.empty()) {
        ADD_FAILURE() << "a dialog nobody expected: " << seen;
        return wxID_CANCEL;
    }
    // Removed before its action runs, so a dialog opened from inside that action meets the
    // following step. A wrong title fails the test but still uses up the step.
    Step step = m_steps.front();
    m_steps.pop_front();
    EXPECT_EQ(dialog->GetTitle(), step.title) << seen;
    if (!step.action)
        return step.code;
    Action action = step.action;
    // Queued rather than called, because the modal loop starts only after wxID_NONE is returned
    // and the action needs that loop to end. The action is captured by copy since the local step
    // is gone by then.
    dialog->CallAfter([dialog, action] { action(*dialog); });
    return wxID_NONE;
}

void VisitDescendants(wxWindow& window, const std::function<void(wxWindow&)>& visit)
{
    for (wxWindow* child : window.GetChildren()) {
        visit(*child);
        VisitDescendants(*child, visit);
    }
}

void ClickButton(wxWindow& window, int id)
{
    Click(FindWindowWhere(window, [id](wxWindow& candidate) {
        return candidate.GetId() == id && dynamic_cast<wxAnyButton*>(&candidate) != nullptr;
    }));
}

void ClickButtonLabelled(wxWindow& window, const wxString& label)
{
    Click(FindWindowWhere(window, [&label](wxWindow& candidate) {
        return dynamic_cast<wxButton*>(&candidate) != nullptr && candidate.GetLabel() == label;
    }));
}

wxWindow* FindLabelled(wxWindow& window, const wxString& label)
{
    return FindWindowWhere(window, [&label, &window](wxWindow& candidate) {
        // The window itself is skipped because a dialog's label is its title, which may equal the
        // label of a control in it.
        return &candidate != &window && candidate.GetLabel() == label;
    });
}

void SaveDialogScreenshot(wxWindow& dialog, const std::string& name)
{
    ASSERT_TRUE(PumpUntil([&] { return dialog.IsShownOnScreen(); })) << name;
    const wxImage shot = ScreenshotOfWindow(dialog);
    ASSERT_TRUE(shot.IsOk()) << name;
    SaveScreenshot(shot, name + ".png");
}

} // namespace KorvaneTest
