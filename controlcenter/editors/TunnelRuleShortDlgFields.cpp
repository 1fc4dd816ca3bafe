// The wizard's field events: port texts, the router mapping entry, the SSL, proxy and relay-service
// boxes and the hyperlinks.

#include "TunnelRuleShortDlg.h"

#include "EditingHelpers.h"
#include "EditorEnvironment.h"
#include "EditorSeamsWx.h"
#include "FtpOverHttpNotice.h"
#include "HandlerGuard.h"

#include <Korvane/Mods/Inet/TcpEndpointAddress.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/hyperlink.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

// The remembered text is a member for each port field, so it lasts from one change to the next and
// the two fields do not mix.
void TunnelRuleShortDlg::OnInputPortChange(wxCommandEvent&)
{
    KorvaneShell::RunGuarded([this] { RestrictPortText(m_inputPort, m_lastValidInputPort); });
}

void TunnelRuleShortDlg::OnDestinationPortChange(wxCommandEvent&)
{
    KorvaneShell::RunGuarded([this] { RestrictPortText(m_destinationPort, m_lastValidDestinationPort); });
}

void TunnelRuleShortDlg::OnInputAdapterSelect(wxCommandEvent&)
{
    KorvaneShell::RunGuarded([this] {
        // Only the last entry, the router mapping, needs the lookup. Setting the selection from
        // code raises no event, so opening a rule that already uses the mapping does not start
        // one.
        if (m_adapterChoice->GetSelection() != static_cast<int>(m_adapterChoice->GetCount()) - 1)
            return;
        // A router lookup takes long: asked once while the service keeps an address.
        const std::wstring address = m_routerAddress.Get(GetEnvironment().GetService(), &Editors::GetGuiLog());
        // With no address there is nothing to announce; the router mapping stays selected all the
        // same.
        if (!address.empty())
            wxMessageBox(wxString(Editors::ExternalAddressNotice(address)), Editors::kRouterMappingTitle,
                         wxOK | wxICON_INFORMATION, this);
    });
}

// A side has SSL exactly when its certificate id is not empty. Ticking the box therefore stores
// the anonymous certificate's name at once, and clearing it drops the remote certificates as well,
// so a later tick starts afresh.
void TunnelRuleShortDlg::OnSslCheck(SslRow& row)
{
    KorvaneShell::RunGuarded([&row] {
        if (row.box->GetValue()) {
            row.values.certificateId = Korvane::Mods::Inet::TcpEndpointAddress::GetAnonymousSslCertificateMagicName();
        } else {
            row.values.certificateId = Korvane::BasicString<wchar_t>();
            row.values.remoteCertificateIds = Korvane::Collection<Korvane::BasicString<wchar_t>>();
        }
        row.settings->Enable(row.box->GetValue());
    });
}

void TunnelRuleShortDlg::OnSslSettings(SslRow& row, bool isServer)
{
    KorvaneShell::RunGuarded([&] {
        // The box follows what the settings leave: an endpoint without a certificate has no SSL.
        const bool secure = EditSslSettings(GetEnvironment(), this, isServer, row.values.certificateId,
                                            row.values.remoteCertificateIds);
        // SetValue raises no check box event, so OnSslCheck does not run and replace the
        // certificate just chosen.
        row.box->SetValue(secure);
        row.settings->Enable(secure);
    });
}

void TunnelRuleShortDlg::OnProxyCheck(wxCommandEvent&)
{
    KorvaneShell::RunGuarded([this] {
        const bool isFtp = GetSelectedType() == Editors::WizardType::Ftp;
        if (m_useProxy->GetValue()) {
            // The notice belongs to whichever of the proxy and relay boxes is ticked first;
            // OnRouteseekCheck has the mirrored condition. Ticking the second one shows nothing
            // more.
            if (!m_relay->GetValue())
                ShowFtpOverHttpNotice(GetEnvironment(), this, Editors::kFtpOverHttpProxy, isFtp);
            // Cancelling the proxy dialog clears the box again.
            if (m_proxies.empty())
                m_useProxy->SetValue(EditHttpProxies(GetEnvironment(), this, m_proxies));
        } else {
            // Emptying the list makes the next tick open the proxy dialog again.
            m_proxies.clear();
        }
        m_proxySettings->Enable(m_useProxy->GetValue());
    });
}

void TunnelRuleShortDlg::OnProxySettings(wxCommandEvent&)
{
    KorvaneShell::RunGuarded([this] { EditHttpProxies(GetEnvironment(), this, m_proxies); });
}

void TunnelRuleShortDlg::OnRouteseekCheck(wxCommandEvent&)
{
    KorvaneShell::RunGuarded([this] {
        if (m_relay->GetValue() && !m_useProxy->GetValue())
            ShowFtpOverHttpNotice(GetEnvironment(), this, Editors::kFtpOverHttpRelay,
                                  GetSelectedType() == Editors::WizardType::Ftp);
    });
}

// The event is not skipped, which keeps the control from launching the default browser itself; the
// environment opens the page instead.
void TunnelRuleShortDlg::OnLink(wxHyperlinkEvent& event)
{
    KorvaneShell::RunGuarded([&] { GetEnvironment().OpenPage(event.GetURL()); });
}
