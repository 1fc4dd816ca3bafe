/*
 * Collects the settings of one proxy and checks them before closing with OK. The controls are
 * filled once from an Info and are the only store of the edits: GetInfo reads them back, both for
 * the checks in AcceptEdits and for the caller after the modal run. OK and the Yes answer of the
 * cascade question share AcceptEdits, so neither path closes on input it turned down. The cascade
 * button leaves its result in m_isCascadeRequested, which is read separately from the return code.
 */
#include "ProxyDlg.h"

#include "EditorEnvironment.h"
#include "HandlerGuard.h"
#include "Validators.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

const int kBorder = 12;
const int kGap = 5;

// Labels take the first column and fields the second; only the second grows, so extra width goes
// to the fields.
wxFlexGridSizer* MakeFieldGrid()
{
    wxFlexGridSizer* grid = new wxFlexGridSizer(2, kGap, kGap);
    grid->AddGrowableCol(1, 1);
    return grid;
}

} // namespace

// Starts from an empty Info, so the fields come up blank apart from the port, which CreateControls
// fills with its default.
ProxyDlg::ProxyDlg(EditorEnvironment& environment, wxWindow* parent, bool isCascadeRequested)
    : ProxyDlg(environment, parent, Info(), isCascadeRequested)
{
}

ProxyDlg::ProxyDlg(EditorEnvironment& environment, wxWindow* parent, const Info& info, bool isCascadeRequested)
    : wxDialog(parent, wxID_ANY, L"Proxy server settings"), m_environment(environment),
      m_isCascadeRequested(isCascadeRequested)
{
    CreateControls(info);
    // Handling wxID_OK here without skipping the event keeps wxDialog's own OK handling from
    // closing the dialog before AcceptEdits has run. wxID_CANCEL is not bound and stays with
    // wxDialog.
    Bind(wxEVT_BUTTON, &ProxyDlg::OnOk, this, wxID_OK);
    Bind(wxEVT_BUTTON, &ProxyDlg::OnHelp, this, wxID_HELP);
}

void ProxyDlg::CreateControls(const Info& info)
{
    wxBoxSizer* main = new wxBoxSizer(wxVERTICAL);

    wxStaticBoxSizer* connection = new wxStaticBoxSizer(wxVERTICAL, this, L"Connection");
    wxWindow* connectionBox = connection->GetStaticBox();
    wxFlexGridSizer* connectionGrid = MakeFieldGrid();
    connectionGrid->Add(new wxStaticText(connectionBox, wxID_ANY, L"Host:"), 0, wxALIGN_CENTER_VERTICAL);
    m_host = new wxTextCtrl(connectionBox, wxID_ANY, wxString(info.host), wxDefaultPosition, wxSize(240, -1), 0,
                            HostValidator(false));
    m_host->SetToolTip(L"Proxy server hostname or IP address.");
    connectionGrid->Add(m_host, 1, wxEXPAND);
    connectionGrid->Add(new wxStaticText(connectionBox, wxID_ANY, L"Port:"), 0, wxALIGN_CENTER_VERTICAL);
    // The default becomes real field content, not a hint: if the user leaves it alone, GetInfo
    // returns the default port even though the Info came with an empty one.
    const wxString port = info.port.empty() ? wxString(Editors::kDefaultProxyPort) : wxString(info.port);
    m_port =
        new wxTextCtrl(connectionBox, wxID_ANY, port, wxDefaultPosition, wxSize(60, -1), 0, NetworPortValidator(false));
    m_port->SetToolTip(L"Proxy server network port.");
    connectionGrid->Add(m_port, 0);
    connection->Add(connectionGrid, 1, wxEXPAND | wxALL, kGap);
    main->Add(connection, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, kBorder);

    wxStaticBoxSizer* authorization = new wxStaticBoxSizer(wxVERTICAL, this, L"Authorization");
    wxWindow* authorizationBox = authorization->GetStaticBox();
    m_authorization = new wxCheckBox(authorizationBox, wxID_ANY, L"User authorization");
    m_authorization->SetToolTip(L"Check it if proxy server requires authorization.");
    m_authorization->SetValue(info.authorization);
    m_authorization->Bind(wxEVT_CHECKBOX, &ProxyDlg::OnAuthorization, this);
    authorization->Add(m_authorization, 0, wxALL, kGap);
    wxFlexGridSizer* authorizationGrid = MakeFieldGrid();
    m_userLabel = new wxStaticText(authorizationBox, wxID_ANY, L"User name:");
    authorizationGrid->Add(m_userLabel, 0, wxALIGN_CENTER_VERTICAL);
    m_user = new wxTextCtrl(authorizationBox, wxID_ANY, wxString(info.user), wxDefaultPosition, wxDefaultSize, 0,
                            HttpProxyAuthUserNameValidator(false));
    authorizationGrid->Add(m_user, 1, wxEXPAND);
    m_passwordLabel = new wxStaticText(authorizationBox, wxID_ANY, L"Password:");
    authorizationGrid->Add(m_passwordLabel, 0, wxALIGN_CENTER_VERTICAL);
    m_password = new wxTextCtrl(authorizationBox, wxID_ANY, wxString(info.password), wxDefaultPosition, wxDefaultSize,
                                wxTE_PASSWORD, HttpProxyAuthPasswordValidator(false));
    authorizationGrid->Add(m_password, 1, wxEXPAND);
    authorization->Add(authorizationGrid, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, kGap);
    main->Add(authorization, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, kBorder);
    // Has to follow the creation of both labels and both fields, since it dereferences all four,
    // and of the checkbox whose value it reads.
    UpdateAuthorizationFields();

    main->Add(new wxStaticLine(this), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, kBorder);
    // The flag still holds the constructor's argument here; OnCreateCascade can change it only
    // through the button made in this branch.
    if (!m_isCascadeRequested) {
        wxButton* cascade = new wxButton(this, wxID_ANY, L"Create proxy cascade");
        cascade->Bind(wxEVT_BUTTON, &ProxyDlg::OnCreateCascade, this);
        main->Add(cascade, 0, wxLEFT | wxRIGHT | wxTOP, kBorder);
    }
    main->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL | wxHELP), 0, wxEXPAND | wxALL, kBorder);
    SetSizerAndFit(main);
    CentreOnParent();
}

// User name and password are returned even while authorization is off, so callers have to look at
// the authorization flag before using them. The values come straight from the controls, which
// means the dialog object must still exist, though it need not be showing.
ProxyDlg::Info ProxyDlg::GetInfo() const
{
    return Info{m_host->GetValue().ToStdWstring(), m_port->GetValue().ToStdWstring(), m_authorization->GetValue(),
                m_user->GetValue().ToStdWstring(), m_password->GetValue().ToStdWstring()};
}

// Disabling leaves the typed text in place, so switching authorization off and on again brings
// back the same user name and password.
void ProxyDlg::UpdateAuthorizationFields()
{
    const bool enable = m_authorization->GetValue();
    for (wxWindow* window : {static_cast<wxWindow*>(m_userLabel), static_cast<wxWindow*>(m_user),
                             static_cast<wxWindow*>(m_passwordLabel), static_cast<wxWindow*>(m_password)})
        window->Enable(enable);
}

// Returns false with the dialog still open and, for a gap, the focus on the field to fill in. With
// a user name typed and the password reported as the gap, for example, the cursor lands in the
// password field.
bool ProxyDlg::AcceptEdits()
{
    if (!Validate())
        return false;
    switch (Editors::FindProxyAuthorizationGap(GetInfo())) {
    case Editors::ProxyAuthorizationGap::UserName:
        FocusWithWarning(m_user, Editors::kProxyUserNameMessage);
        return false;
    case Editors::ProxyAuthorizationGap::Password:
        FocusWithWarning(m_password, Editors::kProxyPasswordMessage);
        return false;
    case Editors::ProxyAuthorizationGap::None:
        break;
    }
    return true;
}

void ProxyDlg::FocusWithWarning(wxTextCtrl* field, const wchar_t* message)
{
    field->SetFocus();
    field->SelectAll();
    // The message goes in as an argument of "%s", so a percent sign in it is not taken for a
    // format.
    wxLogWarning(L"%s", wxString(message));
}

void ProxyDlg::OnOk(wxCommandEvent&)
{
    KorvaneShell::RunGuarded([this] {
        if (AcceptEdits())
            EndModal(wxID_OK);
    });
}

void ProxyDlg::OnHelp(wxCommandEvent&)
{
    KorvaneShell::RunGuarded([this] { m_environment.ShowHelp(L"dialogs/proxy-settings"); });
}

void ProxyDlg::OnAuthorization(wxCommandEvent&)
{
    KorvaneShell::RunGuarded([this] { UpdateAuthorizationFields(); });
}

void ProxyDlg::OnCreateCascade(wxCommandEvent&)
{
    KorvaneShell::RunGuarded([this] {
        const int answer = wxMessageBox(L"Save current changes?", L"Proxy server settings edit",
                                        wxYES_NO | wxCANCEL | wxICON_QUESTION, this);
        switch (answer) {
        case wxYES:
            // When AcceptEdits fails, the flag stays unset and the dialog stays open, so the user
            // can correct the field and press the button again.
            if (AcceptEdits()) {
                m_isCascadeRequested = true;
                EndModal(wxID_OK);
            }
            break;
        case wxNO:
            // The edits are dropped but the cascade is still wanted, so the dialog ends with
            // wxID_CANCEL and the flag set. A caller has to ask IsCascadeRequested after a cancel
            // too, not only after OK.
            m_isCascadeRequested = true;
            EndModal(wxID_CANCEL);
            break;
        default:
            break;
        }
    });
}
