#pragma once

#include "EndpointSslSettings.h"

#include <Korvane/Collection.h>
#include <Korvane/String.h>

#include <wx/dialog.h>

class wxButton;
class wxCheckBox;
class wxStaticText;
class wxTextCtrl;

namespace KorvaneSsl {

class SslManagerContext;

// The SSL part of one TCP endpoint: the certificate it presents and the remote certificates it accepts,
// each chosen from the certificate list and shown by name. The caller reads both after OK.
class SslEndpointSettingsDlg : public wxDialog
{
public:
    enum
    {
        ID_SELECT_CERTIFICATE = 0,
        ID_SELECT_REMOTE = 1,
        ID_ANONYMOUS = 2,
        ID_VERIFICATION = 3
    };

    // isServer chooses the anonymous box's wording (the accepting side generates its certificate).
    SslEndpointSettingsDlg(bool isServer, const Korvane::BasicString<wchar_t>& certificateId,
                           const Korvane::Collection<Korvane::BasicString<wchar_t>>& remoteCertificateIds,
                           wxWindow* parent, SslManagerContext& context);

    Korvane::BasicString<wchar_t> GetCertificateId() const;
    Korvane::Collection<Korvane::BasicString<wchar_t>> GetRemoteCertificateIds() const;

private:
    void UpdateControls();
    wxString NameOf(const std::wstring& id, const char* notFoundError);
    std::optional<CertificateIds> Pick(int mode, const CertificateIds& preselected);

    void OnSelectCertificate(wxCommandEvent& event);
    void OnSelectRemote(wxCommandEvent& event);
    void OnAnonymousChanged(wxCommandEvent& event);
    void OnVerificationChanged(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);

    SslManagerContext& m_context;
    EndpointSslSettings m_settings;
    wxCheckBox* m_anonymous;
    wxStaticText* m_certificateLabel;
    wxTextCtrl* m_certificateName;
    wxButton* m_selectCertificate;
    wxCheckBox* m_verification;
    wxStaticText* m_remoteLabel;
    wxTextCtrl* m_remoteNames;
    wxButton* m_selectRemote;
};

} // namespace KorvaneSsl
