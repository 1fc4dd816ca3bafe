#pragma once

// The controls of one channel of the endpoint dialog (the combined or reading one, or the writing one)
// in their group box, with the channel's own state: SSL certificates, proxies and the last valid port.
// The channel handles its check boxes and its port; the dialog handles the choices, which change the
// layout or the other channel.

#include "EndpointDlg.h"

class wxComboBox;
class wxFlexGridSizer;
class wxHyperlinkCtrl;
class wxStaticBoxSizer;

class EndpointDlg::ChannelControls
{
public:
    // The reading set takes the even ids of the dialog's table, the writing set the odd ones.
    ChannelControls(EndpointDlg& dialog, bool isReading, const Editors::ChannelForm& form);

    wxStaticBoxSizer* GetSizer() const { return m_sizer; }
    Editors::ChannelForm GetForm() const;
    // The validators of the channel's fields (hidden ones pass).
    bool Validate();

    bool IsAccepting() const;
    // Both action choices on "wait and accept" or on "open a connection" / "send datagram".
    void SetAccepting(bool accepting);
    // Box cleared, "Settings..." disabled, no proxies.
    void ClearProxies();
    // The adapter entry selected, when it is one (not a stored host or the router mapping).
    const Editors::NetworkAdapter* GetSelectedAdapter() const;

    void ShowRows(const Editors::ChannelRows& rows, bool split);
    // The external address field, when it is shown and still empty.
    wxTextCtrl* GetEmptyExternalIp() const;
    void UpdateAdapterToolTip();

    wxChoice* type = nullptr;
    wxChoice* protocol = nullptr;
    wxChoice* tcpAction = nullptr;
    wxChoice* udpAction = nullptr;
    wxChoice* adapter = nullptr;

private:
    void CreateControls(const Editors::ChannelForm& form);
    wxStaticText* Add(wxFlexGridSizer* grid, const wxString& label, wxWindow* control, int flags = wxEXPAND);
    void SelectBinding(const Editors::ChannelForm& form);
    wxHyperlinkCtrl* CreateLink(const wxString& label, const wxString& page);

    void OnPort(wxCommandEvent& event);
    void OnSsl(wxCommandEvent& event);
    void OnSslSettings(wxCommandEvent& event);
    void OnProxy(wxCommandEvent& event);
    void OnProxySettings(wxCommandEvent& event);
    void OnRelay(wxCommandEvent& event);
    void SetSsl(bool on);
    // The SSL settings dialog on the channel's certificates; whether a certificate is set then.
    bool EditSsl();

    EndpointDlg& m_dialog;
    const bool m_isReading;
    // What no control shows: certificates, proxies, the stored binding.
    Editors::ChannelForm m_state;
    wxString m_lastValidPort;
    int m_storedHostEntry = -1;

    wxStaticBoxSizer* m_sizer = nullptr;
    wxStaticText* m_typeLabel = nullptr;
    wxStaticText* m_protocolLabel = nullptr;
    wxStaticText* m_actionLabel = nullptr;
    wxStaticText* m_adapterLabel = nullptr;
    wxStaticText* m_hostLabel = nullptr;
    wxTextCtrl* m_host = nullptr;
    wxStaticText* m_externalIpLabel = nullptr;
    wxTextCtrl* m_externalIp = nullptr;
    wxStaticText* m_portLabel = nullptr;
    wxTextCtrl* m_port = nullptr;
    wxStaticText* m_pipeLabel = nullptr;
    wxTextCtrl* m_pipe = nullptr;
    wxStaticText* m_lineLabel = nullptr;
    wxComboBox* m_line = nullptr;
    wxStaticBoxSizer* m_serial = nullptr;
    wxTextCtrl* m_baudRate = nullptr;
    wxTextCtrl* m_dataBits = nullptr;
    wxTextCtrl* m_stopBits = nullptr;
    wxChoice* m_parity = nullptr;
    wxChoice* m_flowControl = nullptr;
    wxCheckBox* m_ssl = nullptr;
    wxButton* m_sslSettings = nullptr;
    wxCheckBox* m_proxy = nullptr;
    wxButton* m_proxySettings = nullptr;
    wxHyperlinkCtrl* m_proxyLink = nullptr;
    wxCheckBox* m_relay = nullptr;
    wxHyperlinkCtrl* m_relayLink = nullptr;
};
