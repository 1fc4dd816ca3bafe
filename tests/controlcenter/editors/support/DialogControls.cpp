/*
 * Lets a test operate a wxWidgets dialog by what the user sees: labels, entries and tooltips. Each
 * action finds a control that is shown, sets its state and then, except for text fields, sends the
 * matching command event, because the wx setters used here change the state without notifying
 * handlers. The event is processed before the call returns, so the dialog has already reacted when
 * the test goes on. A missing control or entry is reported as a test failure naming what was
 * looked for.
 */
#include "DialogControls.h"

#include "DialogScript.h"

#include <wx/anybutton.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace KorvaneTest {

namespace {

// Returns the first match in the order of DescendantsOfType, or null. IsShownOnScreen also takes
// the parents into account, so a control on a hidden page is passed over in favour of one with the
// same label on the visible page.
template <typename Control>
Control* Shown(wxWindow& dialog, const std::function<bool(Control&)>& match)
{
    for (Control* control : DescendantsOfType<Control>(dialog)) {
        if (control->IsShownOnScreen() && match(*control))
            return control;
    }
    return nullptr;
}

} // namespace

// The occurrence counts from 0 among visible labels with the same text. With 1, the first match
// finds 1 > 0, is skipped and leaves 0; the second finds 0 > 0 false and is used. The countdown
// stands last in the condition so that hidden or differently labelled texts do not use it up.
wxWindow* FieldAfter(wxWindow& dialog, const wxString& label, int occurrence)
{
    for (wxStaticText* text : DescendantsOfType<wxStaticText>(dialog)) {
        if (!text->IsShownOnScreen() || text->GetLabel() != label || occurrence-- > 0)
            continue;
        // The layout's next item, as the user sees it; the window list's order when none lays it out.
        std::vector<wxWindow*> next;
        if (wxSizer* sizer = text->GetContainingSizer()) {
            for (wxSizerItem* item : sizer->GetChildren()) {
                // Spacers and nested sizers have no window of their own and are left out.
                if (item->GetWindow() != nullptr)
                    next.push_back(item->GetWindow());
            }
        } else {
            for (wxWindow* sibling : text->GetParent()->GetChildren())
                next.push_back(sibling);
        }
        const auto at = std::find(next.begin(), next.end(), text);
        // Starts at the label itself, which the type check skips along with any further static
        // texts, such as a unit or a hint, before the field.
        for (auto field = at; field != next.end(); ++field) {
            if (dynamic_cast<wxStaticText*>(*field) == nullptr)
                return *field;
        }
        return nullptr;
    }
    return nullptr;
}

void EnterAfter(wxWindow& dialog, const wxString& label, const wxString& text, int occurrence)
{
    // wxTextEntry is an interface beside wxWindow and not derived from it, so dynamic_cast is
    // needed to cross over. A null field simply gives null, which the assertion below reports.
    auto* field = dynamic_cast<wxTextEntry*>(FieldAfter(dialog, label, occurrence));
    ASSERT_NE(field, nullptr) << "no text field after " << label.utf8_string();
    // ChangeValue sends no text event, unlike SetValue, so handlers for typed text do not run
    // here.
    field->ChangeValue(text);
}

namespace {

void Select(wxChoice& choice, int entry)
{
    // The lower bound is checked first because the cast would turn a negative entry into a large
    // unsigned number.
    ASSERT_GE(entry, 0);
    ASSERT_LT(static_cast<unsigned>(entry), choice.GetCount());
    choice.SetSelection(entry);
    // SetSelection is silent, so the event is built by hand. It carries the source, index and text
    // that a handler may read from a real selection.
    wxCommandEvent changed(wxEVT_CHOICE, choice.GetId());
    changed.SetEventObject(&choice);
    changed.SetInt(entry);
    changed.SetString(choice.GetString(entry));
    choice.ProcessWindowEvent(changed);
}

wxChoice* ChoiceAfter(wxWindow& dialog, const wxString& label, int occurrence)
{
    auto* choice = dynamic_cast<wxChoice*>(FieldAfter(dialog, label, occurrence));
    // EXPECT and not ASSERT, since ASSERT returns without a value and does not compile in a
    // function that returns one. Execution goes on, so callers have to test the result for null.
    EXPECT_NE(choice, nullptr) << "no choice after " << label.utf8_string();
    return choice;
}

} // namespace

void SelectIndexAfter(wxWindow& dialog, const wxString& label, int entry, int occurrence)
{
    if (wxChoice* choice = ChoiceAfter(dialog, label, occurrence))
        Select(*choice, entry);
}

void SelectAfter(wxWindow& dialog, const wxString& label, const wxString& entry, int occurrence)
{
    wxChoice* choice = ChoiceAfter(dialog, label, occurrence);
    if (choice == nullptr)
        return;
    // The second argument makes the search case-sensitive, so an entry must be spelt as shown.
    const int found = choice->FindString(entry, true);
    ASSERT_NE(found, wxNOT_FOUND) << entry.utf8_string() << " after " << label.utf8_string();
    Select(*choice, found);
}

void Select(wxListBox& list, int entry)
{
    ASSERT_GE(entry, 0);
    ASSERT_LT(static_cast<unsigned>(entry), list.GetCount());
    // As with a choice, selecting by code sends nothing, so the event follows separately.
    list.SetSelection(entry);
    wxCommandEvent changed(wxEVT_LISTBOX, list.GetId());
    changed.SetEventObject(&list);
    changed.SetInt(entry);
    list.ProcessWindowEvent(changed);
}

void Choose(wxWindow& dialog, const wxString& label)
{
    auto* radio = Shown<wxRadioButton>(dialog, [&](wxRadioButton& r) { return r.GetLabel() == label; });
    ASSERT_NE(radio, nullptr) << "no radio button shown labelled " << label.utf8_string();
    // Setting one radio button clears the others in its group; the handler hears of the chosen one
    // alone.
    radio->SetValue(true);
    wxCommandEvent clicked(wxEVT_RADIOBUTTON, radio->GetId());
    clicked.SetEventObject(radio);
    clicked.SetInt(1);
    radio->ProcessWindowEvent(clicked);
}

void Tick(wxWindow& dialog, const wxString& label, bool ticked)
{
    auto* box = Shown<wxCheckBox>(dialog, [&](wxCheckBox& c) { return c.GetLabel() == label; });
    ASSERT_NE(box, nullptr) << "no check box shown labelled " << label.utf8_string();
    // The state is set before the event, so a handler sees the same value whether it asks the box
    // or the event. Ticking a box that is already ticked still sends the event.
    box->SetValue(ticked);
    wxCommandEvent clicked(wxEVT_CHECKBOX, box->GetId());
    clicked.SetEventObject(box);
    clicked.SetInt(ticked ? 1 : 0);
    box->ProcessWindowEvent(clicked);
}

void ClickButtonWithTip(wxWindow& dialog, const wxString& tip)
{
    // Matches by tooltip, which also finds buttons that show just an image. Buttons without a
    // tooltip are ruled out first, as their pointer is null.
    auto* button = Shown<wxAnyButton>(dialog, [&](wxAnyButton& b) {
        return b.GetToolTip() != nullptr && b.GetToolTip()->GetTip() == tip;
    });
    ASSERT_NE(button, nullptr) << "no button shown with the tip " << tip.utf8_string();
    // An event sent by code reaches the handler even when the button is disabled, so this must be
    // checked here; otherwise a test could press what the user cannot.
    ASSERT_TRUE(button->IsEnabled()) << tip.utf8_string();
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
}

} // namespace KorvaneTest
