#pragma once

// One HTTP proxy: host, port and, when the proxy asks for it, a user name and a password (masked).

#include "ProxySettings.h"

#include <wx/dialog.h>

class EditorEnvironment;
class wxCheckBox;
class wxStaticText;
class wxTextCtrl;

class ProxyDlg : public wxDialog
{
public:
    using Info = Editors::ProxyInfo;

    // isCascadeRequested: opened from the cascade dialog, so no "Create proxy cascade" button.
    ProxyDlg(EditorEnvironment& environment, wxWindow* parent, bool isCascadeRequested);
    // An empty port shows as "8080".
    ProxyDlg(EditorEnvironment& environment, wxWindow* parent, const Info& info, bool isCascadeRequested);

    Info GetInfo() const;
    // After the modal run of a dialog made with false: the user left through "Create proxy cascade".
    bool IsCascadeRequested() const { return m_isCascadeRequested; }

private:
    void CreateControls(const Info& info);
    void UpdateAuthorizationFields();
    // The OK steps: the validators, then the user name and password while authorization is on.
    bool AcceptEdits();
    void FocusWithWarning(wxTextCtrl* field, const wchar_t* message);

    void OnOk(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);
    void OnAuthorization(wxCommandEvent& event);
    void OnCreateCascade(wxCommandEvent& event);

    EditorEnvironment& m_environment;
    bool m_isCascadeRequested;
    wxTextCtrl* m_host = nullptr;
    wxTextCtrl* m_port = nullptr;
    wxCheckBox* m_authorization = nullptr;
    wxStaticText* m_userLabel = nullptr;
    wxTextCtrl* m_user = nullptr;
    wxStaticText* m_passwordLabel = nullptr;
    wxTextCtrl* m_password = nullptr;
};
