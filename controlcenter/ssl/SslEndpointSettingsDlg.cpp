/*
 * Lets the user choose the certificate of one endpoint and the certificates its remote side is
 * verified with. The choices live in m_settings, not in the controls: each check box or Select
 * handler passes the request to it with a callback that can open the certificate list, then
 * UpdateControls repaints everything from the settings. That order matters, since a picker can be
 * cancelled and the check box must then show what the settings hold. Ids go in through the
 * constructor and come out through the two getters, while names are looked up for display only.
 */
#include "SslEndpointSettingsDlg.h"

#include "DialogButtons.h"
#include "SslCertificateListDlg.h"
#include "SslManagerContext.h"

#include "ServiceAdapter.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace KorvaneSsl {

namespace {

// Keeps the order and any duplicates; an empty collection gives an empty list.
CertificateIds ToIds(const Korvane::Collection<Korvane::BasicString<wchar_t>>& ids)
{
    CertificateIds result;
    for (uint32_t index = 0; index < ids.GetSize(); ++index)
        result.push_back(ids[index].GetCStr());
    return result;
}

} // namespace

SslEndpointSettingsDlg::SslEndpointSettingsDlg(bool isServer, const Korvane::BasicString<wchar_t>& certificateId,
                                               const Korvane::Collection<Korvane::BasicString<wchar_t>>& remoteCertificateIds,
                                               wxWindow* parent, SslManagerContext& context)
    : wxDialog(parent, wxID_ANY, "SSL endpoint settings"), m_context(context),
      m_settings(certificateId.GetCStr(), ToIds(remoteCertificateIds))
{
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    // Builds one group: a check box above a row with a label, a read-only name field and a button.
    // The control parameters are references to the member pointers, so each call fills in four
    // members, and UpdateControls may run only after both calls.
    const auto makeBox = [&](const wxString& label, wxCheckBox*& check, int checkId, const wxString& checkText,
                             wxStaticText*& rowLabel, const wxString& rowText, wxTextCtrl*& names, wxButton*& select,
                             int selectId) {
        wxStaticBoxSizer* box = new wxStaticBoxSizer(wxVERTICAL, this, label);
        // The controls are children of the static box, not of the dialog. Their command events
        // still reach the handlers bound below, because wxWidgets passes command events up through
        // the parent windows.
        wxWindow* parentWindow = box->GetStaticBox();
        check = new wxCheckBox(parentWindow, checkId, checkText);
        box->Add(check, 0, wxALL, 4);
        wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
        rowLabel = new wxStaticText(parentWindow, wxID_ANY, rowText);
        row->Add(rowLabel, 0, wxALIGN_CENTER_VERTICAL);
        names = new wxTextCtrl(parentWindow, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(200, -1), wxTE_READONLY);
        names->SetMinSize(wxSize(200, -1));
        row->Add(names, 1, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 8);
        select = new wxButton(parentWindow, selectId, "Select...");
        row->Add(select, 0, wxALIGN_CENTER_VERTICAL);
        box->Add(row, 0, wxEXPAND | wxALL, 4);
        return box;
    };
    top->Add(makeBox("Certificate", m_anonymous, ID_ANONYMOUS,
                     isServer ? "Automatically generate anonymous certificate" : "Use anonymous cipher",
                     m_certificateLabel, "Use certificate:", m_certificateName, m_selectCertificate,
                     ID_SELECT_CERTIFICATE),
             0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 12);
    top->Add(makeBox("Verification", m_verification, ID_VERIFICATION, "Check the validity of a remote certificate",
                     m_remoteLabel, "Verify with certificates:", m_remoteNames, m_selectRemote, ID_SELECT_REMOTE),
             0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 12);
    FinishWithStandardButtons(*this, *top, wxString(), true);

    Bind(wxEVT_BUTTON, &SslEndpointSettingsDlg::OnSelectCertificate, this, ID_SELECT_CERTIFICATE);
    Bind(wxEVT_BUTTON, &SslEndpointSettingsDlg::OnSelectRemote, this, ID_SELECT_REMOTE);
    Bind(wxEVT_CHECKBOX, &SslEndpointSettingsDlg::OnAnonymousChanged, this, ID_ANONYMOUS);
    Bind(wxEVT_CHECKBOX, &SslEndpointSettingsDlg::OnVerificationChanged, this, ID_VERIFICATION);
    Bind(wxEVT_BUTTON, &SslEndpointSettingsDlg::OnHelp, this, wxID_HELP);
    UpdateControls();
}

Korvane::BasicString<wchar_t> SslEndpointSettingsDlg::GetCertificateId() const
{
    return Korvane::BasicString<wchar_t>(m_settings.GetCertificateId().c_str());
}

Korvane::Collection<Korvane::BasicString<wchar_t>> SslEndpointSettingsDlg::GetRemoteCertificateIds() const
{
    Korvane::Collection<Korvane::BasicString<wchar_t>> ids;
    for (const std::wstring& id : m_settings.GetRemoteIds())
        ids.Append(Korvane::BasicString<wchar_t>(id.c_str()));
    return ids;
}

// Asks the service on each call, so a list of five remote certificates costs five requests
// whenever the controls are updated. A record that is not found is logged, and the name is then
// taken from the record as it stands.
wxString SslEndpointSettingsDlg::NameOf(const std::wstring& id, const char* notFoundError)
{
    kors__SslCertificateInfo record = kors__SslCertificateInfo();
    m_context.GetAdapter().GetSslCertificate(id, record);
    if (!IsFoundCertificate(record))
        wxLogError("%s", notFoundError);
    return CertificateDisplayName(record);
}

// Neither wxCheckBox::SetValue nor wxTextCtrl::ChangeValue sends an event, so setting the controls
// here does not call the handlers again.
void SslEndpointSettingsDlg::UpdateControls()
{
    const bool anonymous = m_settings.IsAnonymous();
    m_anonymous->SetValue(anonymous);
    // An anonymous endpoint has no certificate to name, so the service is not asked and the field
    // stays empty.
    m_certificateName->ChangeValue(anonymous ? wxString()
                                             : NameOf(m_settings.GetCertificateId(), "Could not get SSL certificate."));
    wxString names;
    // The separator goes in only once there is text before it: certificates named A and B give "A;
    // B", and no ids give an empty field.
    for (const std::wstring& id : m_settings.GetRemoteIds()) {
        if (!names.empty())
            names += "; ";
        names += NameOf(id, "Could not get SSL verification certificate.");
    }
    m_verification->SetValue(m_settings.IsVerifying());
    m_remoteNames->ChangeValue(names);
    // This row is enabled while its box is off, the reverse of the verification row below, which
    // needs its box on.
    for (wxWindow* control : {static_cast<wxWindow*>(m_certificateLabel), static_cast<wxWindow*>(m_certificateName),
                              static_cast<wxWindow*>(m_selectCertificate)})
        control->Enable(!anonymous);
    for (wxWindow* control : {static_cast<wxWindow*>(m_remoteLabel), static_cast<wxWindow*>(m_remoteNames),
                              static_cast<wxWindow*>(m_selectRemote)})
        control->Enable(m_settings.IsVerifying());
}

// An empty optional means the list was cancelled, which keeps that case apart from a returned list
// of ids.
std::optional<CertificateIds> SslEndpointSettingsDlg::Pick(int mode, const CertificateIds& preselected)
{
    SslCertificateListDlg list(mode, m_context, this);
    // The preselection has to be made before ShowModal, which returns only once the list is
    // closed.
    list.SelectCertificates(preselected);
    if (list.ShowModal() != wxID_OK)
        return std::nullopt;
    return list.GetSelectedIds();
}

// The settings decide whether the picker opens and with which ids; the lambda only adds the mode
// that allows a single choice.
void SslEndpointSettingsDlg::OnSelectCertificate(wxCommandEvent&)
{
    m_settings.SelectCertificate([this](const CertificateIds& ids) { return Pick(SslCertificateListDlg::MODE_SELECT_ONE, ids); });
    UpdateControls();
}

void SslEndpointSettingsDlg::OnSelectRemote(wxCommandEvent&)
{
    m_settings.SelectRemoteCertificates(
        [this](const CertificateIds& ids) { return Pick(SslCertificateListDlg::MODE_SELECT_SEVERAL, ids); });
    UpdateControls();
}

// The box has already changed on screen when this event arrives. The settings may still end in
// another state, for example after a cancelled picker, and UpdateControls then corrects the box.
void SslEndpointSettingsDlg::OnAnonymousChanged(wxCommandEvent& event)
{
    m_settings.SetAnonymous(event.IsChecked(),
                            [this](const CertificateIds& ids) { return Pick(SslCertificateListDlg::MODE_SELECT_ONE, ids); });
    UpdateControls();
}

// Follows the same path as the anonymous box, but its picker allows several certificates.
void SslEndpointSettingsDlg::OnVerificationChanged(wxCommandEvent& event)
{
    m_settings.SetVerification(
        event.IsChecked(), [this](const CertificateIds& ids) { return Pick(SslCertificateListDlg::MODE_SELECT_SEVERAL, ids); });
    UpdateControls();
}

void SslEndpointSettingsDlg::OnHelp(wxCommandEvent&)
{
    m_context.ShowHelp("dialogs/ssl-endpoint-settings");
}

} // namespace KorvaneSsl
