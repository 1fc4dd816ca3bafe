/*
 * Puts the questions of the certificate dialogs to the user through the standard wxWidgets
 * dialogs. Each method creates its dialog locally, runs it modally and returns after the user has
 * closed it, so no state is kept between calls. File and password prompts give an empty string
 * unless the user pressed OK.
 */
#include "SslPrompts.h"

#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>

namespace KorvaneSsl {

wxString StandardPrompts::ChooseFileToOpen(wxWindow* parent, const wxString& message, const wxString& wildcard)
{
    wxFileDialog dialog(parent, message, wxEmptyString, wxEmptyString, wildcard, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

wxString StandardPrompts::ChooseFileToSave(wxWindow* parent, const wxString& message, const wxString& wildcard)
{
    wxFileDialog dialog(parent, message, wxEmptyString, wxEmptyString, wildcard, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

bool StandardPrompts::AskYesNo(wxWindow* parent, const wxString& caption, const wxString& text, bool warning,
                               bool defaultNo)
{
    // Yes is the default button of a wxWidgets Yes/No box, so only the opposite choice needs a
    // flag.
    long style = wxYES_NO | (warning ? wxICON_WARNING : wxICON_QUESTION);
    if (defaultNo)
        style |= wxNO_DEFAULT;
    wxMessageDialog dialog(parent, text, caption, style);
    // Any result other than Yes counts as No.
    return dialog.ShowModal() == wxID_YES;
}

wxString StandardPrompts::AskPassword(wxWindow* parent, const wxString& caption, const wxString& text)
{
    wxPasswordEntryDialog dialog(parent, text, caption, wxEmptyString, wxOK | wxCANCEL | wxCENTRE);
    return dialog.ShowModal() == wxID_OK ? dialog.GetValue() : wxString();
}

void StandardPrompts::ShowWarningBox(wxWindow* parent, const wxString& caption, const wxString& text)
{
    // The temporary dialog lives until the end of the statement, which is after ShowModal has
    // returned.
    wxMessageDialog(parent, text, caption, wxOK | wxICON_WARNING).ShowModal();
}

void StandardPrompts::ShowErrorBox(wxWindow* parent, const wxString& caption, const wxString& text)
{
    wxMessageDialog(parent, text, caption, wxOK | wxICON_ERROR).ShowModal();
}

} // namespace KorvaneSsl
