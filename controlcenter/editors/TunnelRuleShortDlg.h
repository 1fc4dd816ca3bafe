#pragma once

// The short editor of a one-to-one tunnel rule. A new rule runs as a two-step wizard (the general
// fields and the endpoint type, then that type's fields); an edited rule shows its type's fields at
// once. "Advanced mode..." hands the rule over to the tunnel rule dialog. What is shown, read and
// written is decided in the model (Wizard*.h); this dialog moves values between it and the controls.

#include "RouterStatus.h"
#include "RuleDlg.h"
#include "SslSettings.h"
#include "WizardIdentifiers.h"
#include "WizardLayout.h"

#include <array>
#include <vector>

class wxButton;
class wxComboBox;
class wxHyperlinkCtrl;
class wxHyperlinkEvent;
class wxPanel;
class wxRadioButton;
class wxStaticBox;
class wxStaticText;

class TunnelRuleShortDlg : public RuleDlg
{
public:
    // A new rule.
    TunnelRuleShortDlg(EditorEnvironment& environment, wxWindow* parent);
    // Editing a copy of the rule.
    TunnelRuleShortDlg(EditorEnvironment& environment, wxWindow* parent, const Korvane::TunnelRule& rule);

    // One combined accepting input and one combined connecting destination of the same kind, and nothing
    // the wizard cannot show (Editors::IsWizardRule).
    static bool IsRuleSupported(const Korvane::TunnelRule& rule);
    // True once the dialog has ended through "Advanced mode...": with Yes after saving (ShowModal gives
    // wxID_OK when the rule changed), with No as Cancel. A Yes whose fields were refused leaves it false.
    bool IsAdvancedMode() const { return m_advancedMode; }

    void Cancel() override;
    void SaveTemplate() override;
    void CreateControls() override;
    // The wizard has neither an "Options" box nor an error-treatment choice.
    wxSizer* CreateControlOptions() override { return nullptr; }
    wxSizer* CreateControlAdditionalOptions() override { return nullptr; }
    wxSizer* CreateControlExtraButtons() override;
    wxSizer* CreateControlButtons() override;
    wxSizer* CreateControlContent() override;
    wxString GetHelpTopic() const override { return L"rule"; }
    bool Save(Korvane::Rule& rule) override;

private:
    // The serial fields of one side.
    struct SerialFields
    {
        wxComboBox* line = nullptr;
        wxTextCtrl* baudRate = nullptr;
        wxTextCtrl* dataBits = nullptr;
        wxTextCtrl* stopBits = nullptr;
        wxChoice* parity = nullptr;
        wxChoice* flowControl = nullptr;
    };
    // An SSL row: its box, its "Settings..." button and the side's certificates.
    struct SslRow
    {
        wxSizer* row = nullptr;
        wxCheckBox* box = nullptr;
        wxButton* settings = nullptr;
        Editors::SslEndpointSettings values;
    };

    Korvane::TunnelRule& GetTunnelRule() { return static_cast<Korvane::TunnelRule&>(GetRule()); }
    // The working rule's values into the fields' start values (the edited form).
    void Load();
    Editors::WizardType GetSelectedType() const;
    Editors::WizardForm GetForm() const;
    void UpdatePage();
    void ApplyLayout(const Editors::WizardLayout& layout);
    // New rule: every page takes the room of the largest, so both steps are equally large.
    void EqualizePages();

    // The pages (TunnelRuleShortDlgPages.cpp).
    wxPanel* CreateTypePage();
    wxPanel* CreateNetworkPage();
    wxPanel* CreatePipePage();
    wxPanel* CreateSerialPage();
    wxSizer* CreateSslRow(wxWindow* parent, SslRow& row, const Editors::WizardSide& side, bool isServer);
    wxSizer* CreateSerialSide(wxWindow* parent, const wxString& title, const Editors::WizardSide& side,
                              SerialFields& fields);
    wxHyperlinkCtrl* CreateLink(wxWindow* parent, const wxString& label, const wxString& path);

    // Navigation.
    void OnNext(wxCommandEvent& event);
    void OnPrevious(wxCommandEvent& event);
    void OnAdvancedMode(wxCommandEvent& event);
    void OnTypeSelect(wxCommandEvent& event);

    // Field events (TunnelRuleShortDlgFields.cpp).
    void OnInputAdapterSelect(wxCommandEvent& event);
    void OnInputPortChange(wxCommandEvent& event);
    void OnDestinationPortChange(wxCommandEvent& event);
    void OnSslCheck(SslRow& row);
    void OnSslSettings(SslRow& row, bool isServer);
    void OnProxyCheck(wxCommandEvent& event);
    void OnProxySettings(wxCommandEvent& event);
    void OnRouteseekCheck(wxCommandEvent& event);
    void OnLink(wxHyperlinkEvent& event);

    int m_step = 1;
    bool m_advancedMode = false;
    Editors::RouterAddress m_routerAddress;
    std::vector<Editors::NetworkAdapter> m_adapters;
    Editors::WizardForm m_form;  // the fields' start values; keeps a host kept as stored
    Editors::ProxyCascade m_proxies;
    wxString m_lastValidInputPort;
    wxString m_lastValidDestinationPort;

    wxPanel* m_typePage = nullptr;
    wxPanel* m_networkPage = nullptr;
    wxPanel* m_pipePage = nullptr;
    wxPanel* m_serialPage = nullptr;
    wxPanel* m_filler = nullptr;

    std::array<wxRadioButton*, 5> m_typeButtons{};
    wxStaticText* m_description = nullptr;
    wxHyperlinkCtrl* m_ftpLink = nullptr;

    wxChoice* m_adapterChoice = nullptr;
    int m_storedHostEntry = -1;  // the entry of a host kept as stored, or none
    wxTextCtrl* m_inputPort = nullptr;
    SslRow m_inputSsl;
    wxStaticBox* m_destinationBox = nullptr;
    wxTextCtrl* m_host = nullptr;
    wxTextCtrl* m_destinationPort = nullptr;
    SslRow m_destinationSsl;
    wxSizer* m_proxyRow = nullptr;
    wxCheckBox* m_useProxy = nullptr;
    wxButton* m_proxySettings = nullptr;
    wxSizer* m_relayRow = nullptr;
    wxCheckBox* m_relay = nullptr;

    wxTextCtrl* m_inputPipe = nullptr;
    wxTextCtrl* m_destinationPipe = nullptr;
    SerialFields m_inputSerial;
    SerialFields m_destinationSerial;

    wxButton* m_previous = nullptr;
    wxButton* m_ok = nullptr;

    wxDECLARE_EVENT_TABLE();
};
