/*
 * Sets the endpoint dialog's controls from tests as a user would. wxWidgets sends no command event
 * when a value is set in code, so Choose and Tick set it and then deliver the event themselves,
 * which makes the dialog's handlers run.
 */
#include "EndpointDlgTesting.h"

#include <wx/toplevel.h>

#include <gtest/gtest.h>

namespace KorvaneTest {

void Choose(wxChoice* choice, int selection)
{
    ASSERT_NE(choice, nullptr);
    choice->SetSelection(selection);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetEventObject(choice);
    event.SetInt(selection);
    event.SetString(choice->GetString(selection));
    choice->GetEventHandler()->ProcessEvent(event);
}

void Choose(wxChoice* choice, const wxString& entry)
{
    ASSERT_NE(choice, nullptr);
    const int selection = choice->FindString(entry, true);
    ASSERT_NE(selection, wxNOT_FOUND) << entry.utf8_string();
    Choose(choice, selection);
}

void Tick(wxCheckBox* box, bool checked)
{
    ASSERT_NE(box, nullptr);
    box->SetValue(checked);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(checked ? 1 : 0);
    box->GetEventHandler()->ProcessEvent(event);
}

bool IsVisible(const wxWindow* window)
{
    // The dialog's own shown state is not consulted, so its rows can be checked without opening
    // it. A null window gives false.
    for (; window != nullptr && !window->IsTopLevel(); window = window->GetParent())
        if (!window->IsShown())
            return false;
    return window != nullptr;
}

} // namespace KorvaneTest
