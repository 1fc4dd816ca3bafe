#pragma once

// Finding and working the controls of a shown dialog the way a user would, by what the user sees:
// labels, button tooltips, entry texts. Each change sends the event the toolkit sends, so the dialog's
// handlers run.

#include <wx/string.h>

class wxListBox;
class wxWindow;

namespace KorvaneTest {

// The control laid out after the shown label of that text (the occurrence-th such label on the screen,
// in creation order); null when there is none.
wxWindow* FieldAfter(wxWindow& dialog, const wxString& label, int occurrence = 0);
// The text field or combo box after the label takes the text.
void EnterAfter(wxWindow& dialog, const wxString& label, const wxString& text, int occurrence = 0);
// The choice after the label selects the entry of that index or text.
void SelectIndexAfter(wxWindow& dialog, const wxString& label, int entry, int occurrence = 0);
void SelectAfter(wxWindow& dialog, const wxString& label, const wxString& entry, int occurrence = 0);
void Select(wxListBox& list, int entry);
// The shown radio button of that label, chosen as a click chooses it.
void Choose(wxWindow& dialog, const wxString& label);
// The shown check box of that label, set as a click sets it.
void Tick(wxWindow& dialog, const wxString& label, bool ticked = true);
// The shown button whose tooltip is that text.
void ClickButtonWithTip(wxWindow& dialog, const wxString& tip);

} // namespace KorvaneTest
