/*
 * Shows one endpoint channel as a group box of controls and reads those controls back into a
 * ChannelForm. CreateControls builds the controls, loads them from the form given and only then
 * binds the handlers. What the controls do not show stays in m_state, which GetForm copies first
 * and then overlays with the current selections and texts. The SSL and proxy handlers keep their
 * boxes, "Settings..." buttons and m_state in step. ShowRows hides fields without touching their
 * values, so a hidden field keeps its text and GetForm still returns it.
 */
#include "EndpointDlgChannel.h"

#include "AdapterList.h"
#include "EditingHelpers.h"
#include "EditorEnvironment.h"
#include "FtpOverHttpNotice.h"
#include "HandlerGuard.h"
#include "ProductPages.h"
#include "Validators.h"

#include <Korvane/Mods/Inet/TcpEndpointAddress.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/hyperlink.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

using Editors::ChannelForm;
using Editors::EndpointKind;
using Editors::NetworkProtocol;

namespace {

const int kRowGap = 5;
const int kLabelGap = 3;
const int kPortWidth = 60;
const int kInnerBorder = 5;

// Positions of the entries in the type choice. The order must match the texts CreateControls
// passes to CreateChoice, as both loading and GetForm go by position.
enum TypeEntry { kNetworkEntry, kPipeEntry, kSerialEntry };

wxChoice* CreateChoice(wxWindow* parent, int id, std::initializer_list<const wchar_t*> texts)
{
    wxArrayString entries;
    for (const wchar_t* text : texts)
        entries.Add(text);
    return new wxChoice(parent, id, wxDefaultPosition, wxDefaultSize, entries);
}

// A grid row collapses only when both of its cells are hidden, so a label has to be listed
// together with its field.
void ShowAll(std::initializer_list<wxWindow*> windows, bool show)
{
    for (wxWindow* window : windows)
        window->Show(show);
}

} // namespace

// The dialog's adapters, role and environment must be set before a channel is constructed, because
// CreateControls reads them at once.
EndpointDlg::ChannelControls::ChannelControls(EndpointDlg& dialog, bool isReading, const ChannelForm& form)
    : m_dialog(dialog), m_isReading(isReading), m_state(form)
{
    CreateControls(form);
}

// Returns the label so that ShowRows can hide it along with its field. Cells fill from left to
// right, so each call must add exactly two items or the later rows shift.
wxStaticText* EndpointDlg::ChannelControls::Add(wxFlexGridSizer* grid, const wxString& label, wxWindow* control,
                                                int flags)
{
    wxStaticText* text = new wxStaticText(m_sizer->GetStaticBox(), wxID_ANY, label);
    grid->Add(text, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(control, 0, flags == 0 ? wxALIGN_CENTER_VERTICAL : flags);
    return text;
}

// The address is put together once, here. A site setting changed while the dialog is open does not
// reach the link.
wxHyperlinkCtrl* EndpointDlg::ChannelControls::CreateLink(const wxString& label, const wxString& page)
{
    wxHyperlinkCtrl* link = new wxHyperlinkCtrl(m_sizer->GetStaticBox(), wxID_ANY, label,
                                                ProductPageAddress(m_dialog.m_environment.GetSettings(), page));
    // The program's browser, not the toolkit's.
    link->Bind(wxEVT_HYPERLINK, [this, link](wxHyperlinkEvent&) {
        // The event is not skipped, which keeps the toolkit from opening the address as well.
        KorvaneShell::RunGuarded([this, link] { m_dialog.m_environment.OpenPage(link->GetURL()); });
    });
    return link;
}

// The order of creation is also the tab order. The loading steps near the end need their controls
// to exist, and SelectBinding relies on the entries the adapter choice was created with.
void EndpointDlg::ChannelControls::CreateControls(const ChannelForm& form)
{
    const Editors::EndpointRole& role = m_dialog.m_role;
    // Added to the ids of the dialog's table: ID_PORT is 11, so the reading port field gets 11 and
    // the writing one 12.
    const int side = m_isReading ? 0 : 1;
    m_sizer = new wxStaticBoxSizer(wxVERTICAL, &m_dialog, L"Endpoint");
    wxWindow* box = m_sizer->GetStaticBox();
    // The serial fields sit in a group box of their own.
    box->SetExtraStyle(box->GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY);

    wxFlexGridSizer* grid = new wxFlexGridSizer(2, kRowGap, kLabelGap);
    // Column 1 takes the spare width, which the fields added with wxEXPAND fill.
    grid->AddGrowableCol(1, 1);

    type = CreateChoice(box, ID_TYPE + side, {L"network connection", L"named pipe", L"serial"});
    type->SetToolTip(L"Allows to specify which type of the endpoint will be used.");
    m_typeLabel = Add(grid, L"Type:", type);

    protocol = CreateChoice(box, ID_PROTOCOL + side, {L"TCP", L"UDP"});
    protocol->SetToolTip(L"Allows to specify which protocol the data packet should be using.");
    m_protocolLabel = Add(grid, L"Protocol:", protocol);

    tcpAction = CreateChoice(box, ID_TCP_ACTION + side,
                             {L"wait and accept connections", L"open a connection to this endpoint"});
    udpAction =
        CreateChoice(box, ID_UDP_ACTION + side, {L"wait and accept datagram", L"send datagram to this endpoint"});
    // Both choices share one grid cell. With the same minimum width the column keeps its size when
    // one replaces the other: best widths of 180 and 210 give both 210.
    const int actionWidth = std::max(tcpAction->GetBestSize().GetWidth(), udpAction->GetBestSize().GetWidth());
    tcpAction->SetMinSize(wxSize(actionWidth, -1));
    udpAction->SetMinSize(wxSize(actionWidth, -1));
    wxBoxSizer* action = new wxBoxSizer(wxHORIZONTAL);
    action->Add(tcpAction, 1, wxALIGN_CENTER_VERTICAL);
    action->Add(udpAction, 1, wxALIGN_CENTER_VERTICAL);
    m_actionLabel = new wxStaticText(box, wxID_ANY, L"Action:");
    grid->Add(m_actionLabel, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(action, 0, wxEXPAND);

    adapter = CreateNetworkAdapterChoice(m_dialog.m_adapters, box, ID_ADAPTER + side, role.isFtp);
    m_adapterLabel = Add(grid, L"Adapter:", adapter);

    m_host = new wxTextCtrl(box, wxID_ANY, wxString(form.host), wxDefaultPosition, wxDefaultSize, 0,
                            HostValidator(true), L"host");
    m_host->SetToolTip(L"Hostname or IP address. It can be any local or remote hostname or IP address.");
    m_hostLabel = Add(grid, role.isFtp ? L"FTP server host:" : L"Host:", m_host);

    m_externalIp = new wxTextCtrl(box, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                  L"externalIp");
    m_externalIp->SetToolTip(L"External IP address.");
    // For display only: GetForm does not read it, and its text comes from outside through
    // GetEmptyExternalIp.
    m_externalIp->Disable();
    m_externalIpLabel = Add(grid, L"External IP:", m_externalIp);

    m_port = new wxTextCtrl(box, ID_PORT + side, wxString(form.port), wxDefaultPosition, wxSize(kPortWidth, -1), 0,
                            NetworPortValidator(true));
    m_port->SetMinSize(wxSize(kPortWidth, -1));
    m_port->SetToolTip(L"Endpoint network port.");
    // Zero flags leave out wxEXPAND, so the port field keeps its width of 60 while the other
    // fields stretch.
    m_portLabel = Add(grid, L"Port:", m_port, 0);

    m_pipe = new wxTextCtrl(box, wxID_ANY, wxString(form.pipeName), wxDefaultPosition, wxDefaultSize, 0,
                            PipeValidator(true), L"pipeName");
    m_pipe->SetToolTip(L"Each named pipe has a unique name that distinguishes it from other named pipes in the "
                       L"system's list of named objects.");
    m_pipeLabel = Add(grid, L"Pipe name:", m_pipe);

    m_line = CreateSerialLineField(box, wxString(form.serial.line));
    // SetValidator stores a clone, so a temporary is enough here.
    m_line->SetValidator(NotEmptyValidator(L"serial line", true));
    m_line->SetToolTip(L"Serial line to connect.");
    m_line->SetName(L"serialLine");
    m_lineLabel = Add(grid, L"Serial line:", m_line);
    m_sizer->Add(grid, 0, wxEXPAND | wxALL, kInnerBorder);

    m_serial = new wxStaticBoxSizer(wxVERTICAL, box, L"Serial line configuration");
    wxWindow* serialBox = m_serial->GetStaticBox();
    wxFlexGridSizer* serialGrid = new wxFlexGridSizer(2, kRowGap, kLabelGap);
    serialGrid->AddGrowableCol(1, 1);
    // These labels are not kept, because the serial group is shown or hidden as a whole.
    const auto addSerial = [&](const wchar_t* label, wxWindow* control) {
        serialGrid->Add(new wxStaticText(serialBox, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        serialGrid->Add(control, 0, wxEXPAND);
    };
    m_baudRate = new wxTextCtrl(serialBox, wxID_ANY, wxString(form.serial.baudRate), wxDefaultPosition, wxDefaultSize, 0,
                                NumericValidator(L"speed (baud)", Editors::kSerialSpeedRange, true), L"baudRate");
    addSerial(L"Speed (baud):", m_baudRate);
    m_dataBits = new wxTextCtrl(serialBox, wxID_ANY, wxString(form.serial.dataBits), wxDefaultPosition, wxDefaultSize, 0,
                                NumericValidator(L"data bits", Editors::kSerialDataBitsRange, true), L"dataBits");
    addSerial(L"Data bits:", m_dataBits);
    m_stopBits = new wxTextCtrl(serialBox, wxID_ANY, wxString(form.serial.stopBits), wxDefaultPosition, wxDefaultSize, 0,
                                NumericValidator(L"stop bits", Editors::kSerialStopBitsRange, true), L"stopBits");
    addSerial(L"Stop bits:", m_stopBits);
    m_parity = CreateParityChoice(serialBox);
    m_parity->SetName(L"parity");
    // The text has to be one of the choice's entries: for an unlisted one SetStringSelection
    // leaves the selection as it was, and GetForm reads the selection. The same holds for the flow
    // control.
    m_parity->SetStringSelection(wxString(form.serial.parity));
    addSerial(L"Parity:", m_parity);
    m_flowControl = CreateFlowControlChoice(serialBox);
    m_flowControl->SetName(L"flowControl");
    m_flowControl->SetStringSelection(wxString(form.serial.flowControl));
    addSerial(L"Flow control:", m_flowControl);
    m_serial->Add(serialGrid, 0, wxEXPAND | wxALL, kInnerBorder);
    m_sizer->Add(m_serial, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, kInnerBorder);

    wxBoxSizer* sslRow = new wxBoxSizer(wxHORIZONTAL);
    m_ssl =
        new wxCheckBox(box, ID_SSL + side, role.isFtp ? L"FTP over SSL/TLS (FTPS)" : L"Secure connection (SSL/TLS)");
    m_sslSettings = new wxButton(box, ID_SSL_SETTINGS + side, L"Settings...");
    m_sslSettings->SetToolTip(L"Secure connection settings.");
    sslRow->Add(m_ssl, 1, wxALIGN_CENTER_VERTICAL);
    sslRow->Add(m_sslSettings, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, kRowGap);
    m_sizer->Add(sslRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, kInnerBorder);

    wxBoxSizer* proxyRow = new wxBoxSizer(wxHORIZONTAL);
    m_proxy = new wxCheckBox(box, ID_PROXY + side, L"Use HTTP proxy server");
    m_proxy->SetToolTip(L"Make connection through HTTP proxy server. Endpoint, which use proxy server, could not be "
                        L"used for connections accepting.");
    m_proxySettings = new wxButton(box, ID_PROXY_SETTINGS + side, L"Settings...");
    m_proxySettings->SetToolTip(L"Proxy server settings.");
    m_proxyLink = CreateLink(L"About HTTP tunneling", L"/product/http-tunneling?about");
    proxyRow->Add(m_proxy, 1, wxALIGN_CENTER_VERTICAL);
    proxyRow->Add(m_proxySettings, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, kRowGap);
    m_sizer->Add(proxyRow, 0, wxEXPAND | wxLEFT | wxRIGHT, kInnerBorder);
    m_sizer->Add(m_proxyLink, 0, wxLEFT | wxRIGHT | wxBOTTOM, kInnerBorder);

    m_relay = new wxCheckBox(box, ID_RELAY + side, L"Try to find path with Routeseek online service");
    m_relay->SetToolTip(L"Routeseek - a Korvane online service, which helps to find a path for connection to a server "
                        L"on the Internet. This is useful in cases where the security policy on the local network "
                        L"does not allow to connect to some Internet service or network port.");
    m_relayLink = CreateLink(L"About Routeseek Online Service", L"/product/routeseek?about");
    m_sizer->Add(m_relay, 0, wxLEFT | wxRIGHT, kInnerBorder);
    m_sizer->Add(m_relayLink, 0, wxLEFT | wxRIGHT | wxBOTTOM, kInnerBorder);

    // Loading starts here, ahead of the Bind calls, so filling the controls runs none of the
    // channel's handlers.
    type->SetSelection(form.kind == EndpointKind::Network ? kNetworkEntry
                       : form.kind == EndpointKind::Pipe  ? kPipeEntry
                                                          : kSerialEntry);
    protocol->SetSelection(form.protocol == NetworkProtocol::Udp ? 1 : 0);
    SetAccepting(form.accepting);
    SelectBinding(form);
    // A certificate in the form means SSL is on, and SetSsl then keeps it, as m_state already
    // holds it. Without one, SetSsl also empties the list of remote certificates.
    SetSsl(!form.certificate.empty());
    m_proxy->SetValue(form.useProxy);
    // The button follows the box, but the proxy list is left alone: proxies loaded with the box
    // off stay in m_state until OnProxy needs them.
    m_proxySettings->Enable(form.useProxy);
    m_relay->SetValue(form.relay);

    // The port's last valid text starts as the loaded one; the handler then keeps it.
    RestrictPortText(m_port, m_lastValidPort);
    m_port->Bind(wxEVT_TEXT, &ChannelControls::OnPort, this);
    m_ssl->Bind(wxEVT_CHECKBOX, &ChannelControls::OnSsl, this);
    m_sslSettings->Bind(wxEVT_BUTTON, &ChannelControls::OnSslSettings, this);
    m_proxy->Bind(wxEVT_CHECKBOX, &ChannelControls::OnProxy, this);
    m_proxySettings->Bind(wxEVT_BUTTON, &ChannelControls::OnProxySettings, this);
    m_relay->Bind(wxEVT_CHECKBOX, &ChannelControls::OnRelay, this);
}

// Entry i is adapter record i; a stored host's own entry follows them, the router mapping comes last.
void EndpointDlg::ChannelControls::SelectBinding(const ChannelForm& form)
{
    // With three adapters, entries 0 to 2 are the adapters. A stored host is inserted as entry 3
    // and moves the router mapping to 4; without one the mapping is entry 3 and m_storedHostEntry
    // stays -1.
    const int adapters = static_cast<int>(m_dialog.m_adapters.size());
    if (form.binding == Editors::BindingKind::StoredHost) {
        m_storedHostEntry = adapters;
        adapter->Insert(wxString(Editors::StoredHostEntryText(form.storedHost)), adapters);
    }
    // Runs after the insertion, so that GetCount() - 1 is the final last entry. Any other case
    // takes the adapter index if it is in range, else entry 0: with three adapters, both -1 and 3
    // select entry 0. A router mapping in an FTP role also ends up there.
    if (form.binding == Editors::BindingKind::StoredHost)
        adapter->SetSelection(m_storedHostEntry);
    else if (form.binding == Editors::BindingKind::RouterMapping && !m_dialog.m_role.isFtp)
        adapter->SetSelection(adapter->GetCount() - 1);
    else
        adapter->SetSelection(form.adapterIndex >= 0 && form.adapterIndex < adapters ? form.adapterIndex : 0);
}

// Starting from m_state brings along the certificates, the proxies and the stored host, which no
// control could supply. The result is a copy, so changing it does not affect the channel.
ChannelForm EndpointDlg::ChannelControls::GetForm() const
{
    ChannelForm form = m_state;
    switch (type->GetSelection()) {
    case kPipeEntry:
        form.kind = EndpointKind::Pipe;
        break;
    case kSerialEntry:
        form.kind = EndpointKind::Serial;
        break;
    default:
        form.kind = EndpointKind::Network;
        break;
    }
    form.protocol = protocol->GetSelection() == 1 ? NetworkProtocol::Udp : NetworkProtocol::Tcp;
    // Only the TCP choice is read, even when the protocol is UDP. Both action choices must
    // therefore stay on the same entry, as SetAccepting leaves them.
    form.accepting = tcpAction->GetSelection() == 0;

    // Undoes the layout made by SelectBinding. With three adapters and a stored host, 0 to 2 give
    // an adapter, 3 the stored host and 4 the router mapping. With nothing selected the binding of
    // m_state stands.
    const int selected = adapter->GetSelection();
    if (selected >= 0 && static_cast<std::size_t>(selected) < m_dialog.m_adapters.size()) {
        form.binding = Editors::BindingKind::Adapter;
        form.adapterIndex = selected;
    } else if (selected >= 0 && selected == m_storedHostEntry) {
        // m_storedHostEntry is -1 when there is no stored host, the same value as "nothing
        // selected"; the test for selected >= 0 keeps the two apart. The host itself is already in
        // the form, copied from m_state.
        form.binding = Editors::BindingKind::StoredHost;
    } else if (selected >= 0 && !m_dialog.m_role.isFtp) {
        form.binding = Editors::BindingKind::RouterMapping;
    }

    // The texts are taken whatever type is selected, so fields of the other kinds come along too.
    // Whoever uses the form has to go by its kind.
    form.host = m_host->GetValue().ToStdWstring();
    form.port = m_port->GetValue().ToStdWstring();
    // The box and the list travel separately: useProxy comes from the control, the proxies from
    // m_state.
    form.useProxy = m_proxy->GetValue();
    form.relay = m_relay->GetValue();
    form.pipeName = m_pipe->GetValue().ToStdWstring();
    form.serial.line = m_line->GetValue().ToStdWstring();
    form.serial.baudRate = m_baudRate->GetValue().ToStdWstring();
    form.serial.dataBits = m_dataBits->GetValue().ToStdWstring();
    form.serial.stopBits = m_stopBits->GetValue().ToStdWstring();
    form.serial.parity = m_parity->GetStringSelection().ToStdWstring();
    form.serial.flowControl = m_flowControl->GetStringSelection().ToStdWstring();
    return form;
}

bool EndpointDlg::ChannelControls::Validate()
{
    // Starts at the group box, the parent of the channel's controls, so the other channel's fields
    // are not checked. The style set in CreateControls carries the check on into the serial group.
    return m_sizer->GetStaticBox()->Validate();
}

bool EndpointDlg::ChannelControls::IsAccepting() const
{
    // The model judges the whole current form, so more than the action choice can count.
    return Editors::IsAccepting(GetForm());
}

void EndpointDlg::ChannelControls::SetAccepting(bool accepting)
{
    // Both choices are set, whichever is shown, because GetForm reads the TCP one and a later
    // change of protocol brings up the other.
    tcpAction->SetSelection(accepting ? 0 : 1);
    udpAction->SetSelection(accepting ? 0 : 1);
}

void EndpointDlg::ChannelControls::ClearProxies()
{
    m_proxy->SetValue(false);
    m_proxySettings->Disable();
    // With the list empty, the next tick of the box makes OnProxy ask for proxies again.
    m_state.proxies.clear();
}

// The pointer leads into the dialog's own adapter list and holds only as long as that list is
// unchanged.
const Editors::NetworkAdapter* EndpointDlg::ChannelControls::GetSelectedAdapter() const
{
    const int selected = adapter->GetSelection();
    // The negative test has to come first: cast to an unsigned type, -1 would turn into a huge
    // index.
    if (selected < 0 || static_cast<std::size_t>(selected) >= m_dialog.m_adapters.size())
        return nullptr;
    return &m_dialog.m_adapters[selected];
}

// Only visibility and the box title change here; the caller has to lay the dialog out again for
// the rows to close up.
void EndpointDlg::ChannelControls::ShowRows(const Editors::ChannelRows& rows, bool split)
{
    m_sizer->GetStaticBox()->SetLabel(!split ? L"Endpoint" : m_isReading ? L"Endpoint: reading" : L"Endpoint: writing");
    ShowAll({m_typeLabel, type}, rows.type);
    ShowAll({m_protocolLabel, protocol}, rows.protocol);
    // One label serves both action choices, so it stays as long as either of them is shown.
    m_actionLabel->Show(rows.tcpAction || rows.udpAction);
    tcpAction->Show(rows.tcpAction);
    udpAction->Show(rows.udpAction);
    ShowAll({m_adapterLabel, adapter}, rows.adapter);
    ShowAll({m_hostLabel, m_host}, rows.host);
    ShowAll({m_externalIpLabel, m_externalIp}, rows.externalIp);
    ShowAll({m_portLabel, m_port}, rows.port);
    ShowAll({m_pipeLabel, m_pipe}, rows.pipeName);
    ShowAll({m_lineLabel, m_line}, rows.serial);
    // The serial group is a sizer inside the channel's sizer, not a window ShowAll could take. The
    // last argument makes the search for it recursive.
    m_sizer->Show(m_serial, rows.serial, true);
    m_serial->GetStaticBox()->Show(rows.serial);
    ShowAll({m_ssl, m_sslSettings}, rows.ssl);
    ShowAll({m_proxy, m_proxySettings, m_proxyLink, m_relay, m_relayLink}, rows.proxyAndRelay);
}

wxTextCtrl* EndpointDlg::ChannelControls::GetEmptyExternalIp() const
{
    return m_externalIp->IsShown() && m_externalIp->GetValue().empty() ? m_externalIp : nullptr;
}

void EndpointDlg::ChannelControls::UpdateAdapterToolTip()
{
    const Editors::NetworkAdapter* selected = GetSelectedAdapter();
    if (selected == nullptr)
        return;
    std::wstring tip = selected->name;
    if (!selected->name.empty() && !selected->ipAddress.empty())
        tip += L": ";
    tip += selected->ipAddress;
    adapter->SetToolTip(wxString(tip));
}

void EndpointDlg::ChannelControls::OnPort(wxCommandEvent&)
{
    KorvaneShell::RunGuarded([this] { RestrictPortText(m_port, m_lastValidPort); });
}

// The certificate is the real record of SSL being on, since GetForm does not read the box.
// Switching on without one stores the library's name for an anonymous certificate; switching off
// clears the certificate and the remote ones. Change the box through here, or the two drift apart.
void EndpointDlg::ChannelControls::SetSsl(bool on)
{
    if (on) {
        if (m_state.certificate.empty())
            m_state.certificate =
                Korvane::Mods::Inet::TcpEndpointAddress::GetAnonymousSslCertificateMagicName().GetCStr();
    } else {
        m_state.certificate.clear();
        m_state.remoteCertificates.clear();
    }
    m_ssl->SetValue(on);
    m_sslSettings->Enable(on);
}

// The settings dialog works on the library's string and collection types, so the certificates are
// converted on the way in and back. They are written back whatever the result; both callers hand
// the result to SetSsl, which clears them again on false.
bool EndpointDlg::ChannelControls::EditSsl()
{
    Korvane::BasicString<wchar_t> certificate(m_state.certificate.c_str());
    Korvane::Collection<Korvane::BasicString<wchar_t>> remotes =
        Editors::ToCertificateCollection(m_state.remoteCertificates);
    // The flag is true only for an input endpoint that accepts connections, judged by the controls
    // as they are now.
    const bool on = EditSslSettings(m_dialog.m_environment, &m_dialog, m_dialog.m_role.isInput && IsAccepting(),
                                    certificate, remotes);
    m_state.certificate = certificate.GetCStr();
    m_state.remoteCertificates = Editors::ToCertificateList(remotes);
    return on;
}

void EndpointDlg::ChannelControls::OnSsl(wxCommandEvent&)
{
    KorvaneShell::RunGuarded([this] {
        const bool on = m_ssl->GetValue();
        // The order of the tests matters. Unticking goes straight to SetSsl(false), and ticking
        // with no certificate stored takes the anonymous one without a dialog. EditSsl runs only
        // when a certificate is already there.
        SetSsl(on && (m_state.certificate.empty() || EditSsl()));
    });
}

void EndpointDlg::ChannelControls::OnSslSettings(wxCommandEvent&)
{
    // A false result switches SSL off altogether: box cleared, button disabled, certificates
    // dropped.
    KorvaneShell::RunGuarded([this] { SetSsl(EditSsl()); });
}

void EndpointDlg::ChannelControls::OnProxy(wxCommandEvent&)
{
    KorvaneShell::RunGuarded([this] {
        if (!m_proxy->GetValue()) {
            ClearProxies();
            return;
        }
        // The proxy and relay boxes divide the notice between them: each asks for it only when
        // ticked while the other is off. OnRelay has the matching test.
        if (!m_relay->GetValue())
            ShowFtpOverHttpNotice(m_dialog.m_environment, &m_dialog, Editors::kFtpOverHttpProxy, m_dialog.m_role.isFtp);
        // The dialog opens only when the list is empty. Proxies loaded with the box off are taken
        // up again without asking.
        const bool on = !m_state.proxies.empty() || EditHttpProxies(m_dialog.m_environment, &m_dialog, m_state.proxies);
        // The toolkit has already ticked the box by the time the handler runs, so giving up must
        // clear it again.
        if (!on) {
            ClearProxies();
            return;
        }
        m_proxy->SetValue(true);
        m_proxySettings->Enable();
    });
}

void EndpointDlg::ChannelControls::OnProxySettings(wxCommandEvent&)
{
    // The result is not needed: the box stays ticked either way, and the dialog edits the
    // channel's list directly.
    KorvaneShell::RunGuarded([this] { EditHttpProxies(m_dialog.m_environment, &m_dialog, m_state.proxies); });
}

void EndpointDlg::ChannelControls::OnRelay(wxCommandEvent&)
{
    KorvaneShell::RunGuarded([this] {
        // Nothing is stored here, as GetForm takes the relay setting from the box itself.
        if (m_relay->GetValue() && !m_proxy->GetValue())
            ShowFtpOverHttpNotice(m_dialog.m_environment, &m_dialog, Editors::kFtpOverHttpRelay, m_dialog.m_role.isFtp);
    });
}
