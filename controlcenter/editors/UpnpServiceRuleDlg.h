#pragma once

// The router port-mapping rule: protocol, the router's external port, the destination and whether to
// take the port over from another application. The router is asked for its status once per dialog.

#include "PortMappingRule.h"
#include "ServiceRuleDlg.h"

#include <memory>

class wxCheckBox;
class wxChoice;
class wxTextCtrl;

class UpnpServiceRuleDlg : public ServiceRuleDlg
{
public:
    UpnpServiceRuleDlg(EditorEnvironment& environment, wxWindow* parent);
    UpnpServiceRuleDlg(EditorEnvironment& environment, wxWindow* parent, const Korvane::ServiceRule& rule);

    // Runs the editing dialog; the confirmed copy of its rule, or null.
    static std::unique_ptr<Korvane::ServiceRule> EditRule(EditorEnvironment& environment, wxWindow* parent,
                                                          const Korvane::ServiceRule& rule);

    void CreateControls() override;
    wxSizer* CreateControlAdditionalOptions() override;
    wxSizer* CreateControlContent() override;
    wxString GetHelpTopic() const override { return L"dialogs/external-port-mapping-upnp"; }
    bool SaveService(Korvane::ServiceRule::Service& service) override;

private:
    Editors::PortMappingFields GetFields() const;
    void OnExternalPortChange(wxCommandEvent& event);
    void OnDestinationPortChange(wxCommandEvent& event);

    Editors::PortMappingFields m_fields;
    wxString m_lastValidExternalPort;
    wxString m_lastValidDestinationPort;
    bool m_routerFound = false;
    std::wstring m_externalAddress;
    std::wstring m_localAddress;

    wxChoice* m_protocol = nullptr;
    wxTextCtrl* m_externalPort = nullptr;
    wxTextCtrl* m_destinationHost = nullptr;
    wxTextCtrl* m_destinationPort = nullptr;
    wxCheckBox* m_force = nullptr;
};
