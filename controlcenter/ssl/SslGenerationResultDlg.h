#pragma once

#include "CloseConfirmation.h"

#include <wx/dialog.h>

class wxCloseEvent;

namespace KorvaneSsl {

class SslManagerContext;

// A generated private key with its certificate (Install closes with OK) or signing request, to copy or
// save. Closing asks while the certificate is not installed or the key not saved.
class SslGenerationResultDlg : public wxDialog
{
public:
    enum
    {
        ID_SAVE_KEY = 0,
        ID_COPY_KEY = 1,
        ID_SAVE_CERTIFICATE = 2,
        ID_COPY_CERTIFICATE = 3
    };

    SslGenerationResultDlg(ResultMode mode, const wxString& privateKey, const wxString& certificate, wxWindow* parent,
                           SslManagerContext& context);

    bool IsKeySaved() const { return m_confirmation.IsKeySaved(); }

private:
    wxSizer* MakeBox(const wxString& label, const wxString& explanation, const wxString& text, int copyId, int saveId);
    bool ConfirmClose(bool install);

    void OnSaveKey(wxCommandEvent& event);
    void OnCopy(wxCommandEvent& event);
    void OnSaveCertificate(wxCommandEvent& event);
    void OnOk(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    void SavePkcs12(const wxString& path);

    SslManagerContext& m_context;
    const ResultMode m_mode;
    const wxString m_privateKey;
    const wxString m_certificate;
    CloseConfirmation m_confirmation;
};

} // namespace KorvaneSsl
