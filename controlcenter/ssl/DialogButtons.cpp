/*
 * Adds the common foot below a dialog's content and then sizes the dialog.
 */
#include "DialogButtons.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/statline.h>

namespace KorvaneSsl {

void FinishWithStandardButtons(wxDialog& dialog, wxSizer& top, const wxString& okLabel, bool withCancel, wxSizer* left)
{
    top.Add(new wxStaticLine(&dialog), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 12);
    wxStdDialogButtonSizer* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(&dialog, wxID_OK, okLabel));
    if (withCancel)
        buttons->AddButton(new wxButton(&dialog, wxID_CANCEL));
    buttons->AddButton(new wxButton(&dialog, wxID_HELP));
    // Realize arranges the buttons in the platform's order, so it must follow the last AddButton.
    buttons->Realize();
    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    if (left != nullptr)
        row->Add(left, 0, wxALIGN_CENTER_VERTICAL);
    row->AddStretchSpacer();
    row->Add(buttons, 0, wxALIGN_CENTER_VERTICAL);
    top.Add(row, 0, wxEXPAND | wxALL, 12);
    // The dialog takes ownership of the sizer, so top must be allocated with new, and its content
    // must be complete before the fit.
    dialog.SetSizerAndFit(&top);
    dialog.Centre();
}

} // namespace KorvaneSsl
