#pragma once

#include <wx/string.h>

class wxWindow;

namespace KorvaneSsl {

// The questions and boxes of the certificate dialogs, in one place so that tests can answer them.
class SslPrompts
{
public:
    virtual ~SslPrompts() {}

    // The chosen path; empty when cancelled. An open dialog only offers existing files; a save dialog asks
    // before overwriting.
    virtual wxString ChooseFileToOpen(wxWindow* parent, const wxString& message, const wxString& wildcard) = 0;
    virtual wxString ChooseFileToSave(wxWindow* parent, const wxString& message, const wxString& wildcard) = 0;
    // A Yes/No question (a warning when asked), true for Yes.
    virtual bool AskYesNo(wxWindow* parent, const wxString& caption, const wxString& text, bool warning,
                          bool defaultNo) = 0;
    // A masked entry; empty when cancelled.
    virtual wxString AskPassword(wxWindow* parent, const wxString& caption, const wxString& text) = 0;
    virtual void ShowWarningBox(wxWindow* parent, const wxString& caption, const wxString& text) = 0;
    virtual void ShowErrorBox(wxWindow* parent, const wxString& caption, const wxString& text) = 0;
};

// The toolkit's own dialogs.
class StandardPrompts : public SslPrompts
{
public:
    wxString ChooseFileToOpen(wxWindow* parent, const wxString& message, const wxString& wildcard) override;
    wxString ChooseFileToSave(wxWindow* parent, const wxString& message, const wxString& wildcard) override;
    bool AskYesNo(wxWindow* parent, const wxString& caption, const wxString& text, bool warning,
                  bool defaultNo) override;
    wxString AskPassword(wxWindow* parent, const wxString& caption, const wxString& text) override;
    void ShowWarningBox(wxWindow* parent, const wxString& caption, const wxString& text) override;
    void ShowErrorBox(wxWindow* parent, const wxString& caption, const wxString& text) override;
};

} // namespace KorvaneSsl
