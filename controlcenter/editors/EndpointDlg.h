#pragma once

// One endpoint of a tunnel rule: its kind, protocol, role, binding or host and port, SSL, proxies, the
// relay service and its data log, for the combined endpoint or for each of its reading and writing
// channels. The dialog works on its own copy; what it decides is in the model (EndpointEditing.h).

#include "EndpointEditing.h"

#include <Korvane/Endpoint.h>

#include <wx/dialog.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class EditorEnvironment;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxStaticText;
class wxTextCtrl;
class wxBoxSizer;

class EndpointDlg : public wxDialog
{
public:
    // A new endpoint (a generated identifier, the defaults and templates).
    EndpointDlg(EditorEnvironment& environment, wxWindow* parent, bool isInput, bool isFtp);
    // An existing one: the dialog works on a copy.
    EndpointDlg(EditorEnvironment& environment, wxWindow* parent, const Korvane::RuleEndpoint& endpoint, bool isInput,
                bool isFtp);
    ~EndpointDlg() override;

    // ShowModal(): wxID_OK when the endpoint was committed (always for a confirmed new one), wxID_CANCEL
    // otherwise (also an unchanged OK of an existing one). After wxID_OK the caller copies it.
    const Korvane::RuleEndpoint& GetEndpoint() const { return m_endpoint; }

    // How "Browse..." asks for a folder: true with the chosen one. The toolkit's folder dialog unless set.
    using FolderChooser = std::function<bool(wxWindow* parent, const wxString& start, wxString& chosen)>;
    void SetFolderChooser(FolderChooser chooser) { m_chooseFolder = std::move(chooser); }

    // Control ids; a channel's control takes its id and the writing channel's the next one.
    enum ControlId {
        ID_LOG = 0,
        ID_LOG_FOLDER_LABEL = 1,
        ID_LOG_FOLDER = 2,
        ID_LOG_BROWSE = 3,
        ID_SEPARATION = 4,
        ID_TYPE = 5,
        ID_PROTOCOL = 7,
        ID_ADAPTER = 9,
        ID_PORT = 11,
        ID_TCP_ACTION = 13,
        ID_UDP_ACTION = 15,
        ID_PROXY = 17,
        ID_PROXY_SETTINGS = 19,
        ID_RELAY = 21,
        ID_SSL = 23,
        ID_SSL_SETTINGS = 25
    };

    class ChannelControls;

private:
    EndpointDlg(EditorEnvironment& environment, wxWindow* parent, const Korvane::RuleEndpoint* endpoint, bool isInput,
                bool isFtp);

    void CreateControls(const Editors::LoadedEndpoint& loaded);
    wxSizer* CreateControlLog(const Editors::EndpointForm& form);
    wxString GetHelpTopic() const;
    Editors::EndpointForm GetForm() const;
    bool IsSplit() const;
    // The validators of the fields, except those of an unreadable channel left untouched.
    bool ValidateFields();

    void UpdateLayout();
    void UpdateExternalIp();
    void UpdateLogControls();

    void OnActionChoice(int channel, wxChoice* source);
    void OnAdapterChoice(int channel);
    void OnSeparation(wxCommandEvent& event);
    void OnBrowse(wxCommandEvent& event);
    void OnOk(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);

    EditorEnvironment& m_environment;
    Editors::EndpointRole m_role;
    Korvane::RuleEndpoint m_endpoint;
    std::unique_ptr<Editors::LoadedEndpoint> m_loaded;
    std::vector<Editors::NetworkAdapter> m_adapters;
    bool m_isChanged;
    bool m_isSplitPending = true;
    bool m_isUpnpStatusRequested = false;
    FolderChooser m_chooseFolder;

    std::array<std::unique_ptr<ChannelControls>, 2> m_channels;
    wxBoxSizer* m_content = nullptr;
    wxStaticText* m_separationLabel = nullptr;
    wxChoice* m_separation = nullptr;
    wxCheckBox* m_log = nullptr;
    wxStaticText* m_logFolderLabel = nullptr;
    wxTextCtrl* m_logFolder = nullptr;
    wxButton* m_browse = nullptr;
};
