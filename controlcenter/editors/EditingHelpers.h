#pragma once

// The shared operations of the rule and endpoint dialogs that touch controls or open dialogs; the
// decisions behind them are in the model (RuleListeners.h, AdapterList.h, PortText.h, ...).

#include "AdapterList.h"
#include "ProxySettings.h"
#include "RuleListeners.h"

#include <Korvane/Collection.h>
#include <Korvane/String.h>

#include <wx/choice.h>
#include <wx/string.h>

#include <string>
#include <vector>

namespace KorvaneShell {
class Theme;
}

class EditorEnvironment;
class wxBitmapButton;
class wxComboBox;
class wxTextCtrl;
class wxWindow;

// The traffic log folder of the endpoint; empty without a traffic logger.
wxString GetTrafficLogFolder(const Korvane::RuleEndpoint& endpoint);

// A choice over the dialog's adapter list (Editors::DialogAdapterList), then "UPnP Router Port Mapping"
// unless withoutUpnp. A default size becomes 200 pixels wide. Nothing is selected.
wxChoice* CreateNetworkAdapterChoice(const std::vector<Editors::NetworkAdapter>& adapters, wxWindow* parent,
                                     wxWindowID id, bool withoutUpnp, const wxPoint& position = wxDefaultPosition,
                                     const wxSize& size = wxDefaultSize);
// Selects the adapter of that id. An id the list lacks gets its own record in the dialog's list and its
// own entry (before the router mapping entry), with the error in the GUI log; an empty id or list
// changes nothing.
void SelectNetworkAdapter(const std::wstring& id, std::vector<Editors::NetworkAdapter>& adapters, wxChoice* choice);
// The serial texts in their order, the first selected.
wxChoice* CreateParityChoice(wxWindow* parent, const wxPoint& position = wxDefaultPosition);
wxChoice* CreateFlowControlChoice(wxWindow* parent, const wxPoint& position = wxDefaultPosition);
// A serial line field: offers this machine's lines (Editors::ListLocalSerialLines) and takes any text;
// it starts with the value, which need not be one of them.
wxComboBox* CreateSerialLineField(wxWindow* parent, const wxString& value, wxWindowID id = wxID_ANY);

// The inputs, then (only when none is) the destinations, against the service's kept adapter list; at
// most one warning.
bool CheckInactiveAdapters(EditorEnvironment& environment, const Korvane::TunnelRule& rule);

// The port field's text-changed handler: a field that is not empty or digits goes back to its last
// valid text, the caret just before where the refused character went.
void RestrictPortText(wxTextCtrl* field, wxString& lastValidText);
// The field's port, or 65535 with the warning in the GUI log.
uint16_t ParseNetworkPort(const wxString& text);

// For an FTP tunnel, the notice that FTP through HTTP works only in passive mode, until the user asks
// not to see it again for that option (Editors::kFtpOverHttpProxy or kFtpOverHttpRelay).
void ShowFtpOverHttpNotice(EditorEnvironment& environment, wxWindow* parent, const std::string& keySuffix,
                           bool isFtp);

// The proxy settings of one destination through the proxy dialogs; true when the cascade is not empty.
bool EditHttpProxies(EditorEnvironment& environment, wxWindow* parent, Editors::ProxyCascade& cascade);

// The SSL settings of a network endpoint (isServer: the accepting side); the values change only on OK.
// True when the endpoint then has a certificate.
bool EditSslSettings(EditorEnvironment& environment, wxWindow* parent, bool isServer,
                     Korvane::BasicString<wchar_t>& certificateId,
                     Korvane::Collection<Korvane::BasicString<wchar_t>>& remoteCertificateIds);

// A button showing the theme's image, and its other image while disabled.
wxBitmapButton* CreateImageButton(const KorvaneShell::Theme& theme, wxWindow* parent, const char* image,
                                  const char* disabledImage, const wxString& tooltip);
