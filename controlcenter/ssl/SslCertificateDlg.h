#pragma once

#include "CertificateGeneration.h"
#include "ServiceProtocol.h"

#include <wx/dialog.h>

#include <string>

class wxChoice;
class wxTextCtrl;

namespace KorvaneSsl {

class SslManagerContext;

// New mode collects a new certificate's key size, subject and optional signing key ("Generate"); view
// mode shows an installed certificate read-only and can save it, and always ends with Cancel.
class SslCertificateDlg : public wxDialog
{
public:
    enum
    {
        ID_COUNTRY = 0,
        ID_BROWSE = 1,
        ID_SAVE = 2
    };

    // New mode.
    SslCertificateDlg(wxWindow* parent, SslManagerContext& context);
    // View mode, of a copy of the record.
    SslCertificateDlg(const kors__SslCertificateInfo& record, wxWindow* parent, SslManagerContext& context);

    // After OK in new mode: the record's key size and subject, and the signing key file's content.
    const kors__SslCertificateInfo& GetRecord() const { return m_record; }
    const std::string& GetSigningKey() const { return m_signingKey; }
    GenerationInput GetGenerationInput() const;

private:
    void BuildNewMode();
    void BuildViewMode();
    wxTextCtrl* AddNameField(wxSizer& grid, const wxString& label);
    void AddButtons(wxSizer& top, wxSizer* extra);

    void OnOk(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);
    void OnCountryChanged(wxCommandEvent& event);
    void OnBrowse(wxCommandEvent& event);
    void OnSave(wxCommandEvent& event);

    SslManagerContext& m_context;
    kors__SslCertificateInfo m_record;
    std::string m_signingKey;
    const bool m_isNew;
    wxString m_lastValidCountry;
    wxChoice* m_keySize = nullptr;
    wxTextCtrl* m_commonName = nullptr;
    wxTextCtrl* m_organization = nullptr;
    wxTextCtrl* m_organizationUnit = nullptr;
    wxTextCtrl* m_city = nullptr;
    wxTextCtrl* m_stateOrProvince = nullptr;
    wxTextCtrl* m_country = nullptr;
    wxTextCtrl* m_signingKeyPath = nullptr;
};

// The key sizes new mode offers, as their texts, and the one preselected for a record's size.
const wxArrayString& OfferedKeySizes();
int PreselectedKeySize(int keySize);

} // namespace KorvaneSsl
