#pragma once

// Finding and working the controls of a shown dialog the way a user would, by what the user sees:
// labels, button tooltips, entry texts. Each change sends the event the toolkit sends, so the dialog's
// handlers run.

#include <wx/string.h>

class wxChoice;
class wxListBox;
class wxTextEntry;
class wxWindow;

namespace KorvaneTest {

// The control that follows the shown label of that text among its siblings (the occurrence-th such label
// on the screen, in creation order); null when there is none.
wxWindow* FieldAfter(wxWindow& dialog, const wxString& label, int occurrence = 0);
// A text field or a combo box.
wxTextEntry* TextAfter(wxWindow& dialog, const wxString& label, int occurrence = 0);
wxChoice* ChoiceAfter(wxWindow& dialog, const wxString& label, int occurrence = 0);

void Select(wxChoice& choice, int entry);
// The entry of that text; a failure when the choice lacks it.
void Select(wxChoice& choice, const wxString& entry);
void Select(wxListBox& list, int entry);
// The shown radio button of that label, chosen as a click chooses it.
void Choose(wxWindow& dialog, const wxString& label);
// The shown check box of that label, set as a click sets it.
void Tick(wxWindow& dialog, const wxString& label, bool ticked = true);
// The shown button whose tooltip is that text.
void ClickButtonWithTip(wxWindow& dialog, const wxString& tip);

} // namespace KorvaneTest
