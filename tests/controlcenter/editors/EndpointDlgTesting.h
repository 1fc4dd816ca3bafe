#pragma once

// Reaching the endpoint dialog's controls in tests: by the dialog's ids, and the fields without an id
// by name within their channel's group box.

#include "EndpointDlg.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>

#include <string>

namespace KorvaneTest {

class EndpointChannel
{
public:
    // The reading (or combined) channel, or the writing one.
    EndpointChannel(wxWindow& dialog, bool isReading) : m_dialog(dialog), m_side(isReading ? 0 : 1) {}

    template <typename Control> Control* ById(int id) const
    {
        return dynamic_cast<Control*>(m_dialog.FindWindow(id + m_side));
    }
    template <typename Control> Control* Named(const char* name) const
    {
        return dynamic_cast<Control*>(Box()->FindWindow(name));
    }

    wxWindow* Box() const { return m_dialog.FindWindow(EndpointDlg::ID_TYPE + m_side)->GetParent(); }
    wxChoice* Type() const { return ById<wxChoice>(EndpointDlg::ID_TYPE); }
    wxChoice* Protocol() const { return ById<wxChoice>(EndpointDlg::ID_PROTOCOL); }
    wxChoice* TcpAction() const { return ById<wxChoice>(EndpointDlg::ID_TCP_ACTION); }
    wxChoice* UdpAction() const { return ById<wxChoice>(EndpointDlg::ID_UDP_ACTION); }
    wxChoice* Adapter() const { return ById<wxChoice>(EndpointDlg::ID_ADAPTER); }
    wxTextCtrl* Port() const { return ById<wxTextCtrl>(EndpointDlg::ID_PORT); }
    wxCheckBox* Ssl() const { return ById<wxCheckBox>(EndpointDlg::ID_SSL); }
    wxCheckBox* Proxy() const { return ById<wxCheckBox>(EndpointDlg::ID_PROXY); }
    wxCheckBox* Relay() const { return ById<wxCheckBox>(EndpointDlg::ID_RELAY); }
    wxWindow* SslSettings() const { return m_dialog.FindWindow(EndpointDlg::ID_SSL_SETTINGS + m_side); }
    wxWindow* ProxySettings() const { return m_dialog.FindWindow(EndpointDlg::ID_PROXY_SETTINGS + m_side); }
    wxTextCtrl* Host() const { return Named<wxTextCtrl>("host"); }
    wxTextCtrl* ExternalIp() const { return Named<wxTextCtrl>("externalIp"); }
    wxTextCtrl* PipeName() const { return Named<wxTextCtrl>("pipeName"); }
    wxComboBox* SerialLine() const { return Named<wxComboBox>("serialLine"); }
    wxTextCtrl* BaudRate() const { return Named<wxTextCtrl>("baudRate"); }
    wxChoice* Parity() const { return Named<wxChoice>("parity"); }
    wxChoice* FlowControl() const { return Named<wxChoice>("flowControl"); }

private:
    wxWindow& m_dialog;
    int m_side;
};

// A user's choice: the selection, then the event the toolkit sends.
void Choose(wxChoice* choice, int selection);
void Choose(wxChoice* choice, const wxString& entry);
// A user's click on a check box.
void Tick(wxCheckBox* box, bool checked);

// Whether the control takes room on the screen (it and every parent below the dialog are shown).
bool IsVisible(const wxWindow* window);

} // namespace KorvaneTest
