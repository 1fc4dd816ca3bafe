/*
 * Works out which parts of the rule wizard are visible and what its buttons say, as plain values
 * without touching a window. LayOutWizard starts from the defaults in WizardLayout and changes
 * what differs for an edited rule, the type step or the field step; Description and ShowSections
 * add the texts and rows that depend on the type.
 */
#include "WizardLayout.h"

namespace Editors {

namespace {

const wchar_t* Description(WizardType type)
{
    switch (type) {
    case WizardType::Ftp:
        return L"Forwards an FTP connection to another host, to a real FTP server.";
    case WizardType::Pipe:
        return L"Redirects Windows Named Pipe traffic.";
    case WizardType::Serial:
        return L"Redirects Serial Port (COM) traffic.";
    case WizardType::Tcp:
    case WizardType::Udp:
        break;
    }
    return L"Redirects an network traffic to another port on local or remote system.";
}

void ShowSections(WizardType type, WizardLayout& layout)
{
    const bool isFtp = type == WizardType::Ftp;
    layout.networkPage = type == WizardType::Tcp || type == WizardType::Udp || isFtp;
    // True for TCP and FTP. Pipe and serial fail the first half, so the network rows stay hidden
    // along with their page.
    const bool secureRows = layout.networkPage && type != WizardType::Udp;
    layout.inputSslRow = secureRows;
    layout.destinationSslRow = secureRows;
    layout.proxyAndRelayRows = secureRows;
    layout.sslLabel = isFtp ? L"FTP over SSL/TLS (FTPS)" : L"Secure connection (SSL/TLS)";
    layout.destinationBoxLabel = isFtp ? L"FTP server" : L"Destination";
    layout.pipePage = type == WizardType::Pipe;
    layout.serialPage = type == WizardType::Serial;
}

} // namespace

WizardLayout LayOutWizard(WizardType type, bool isNewRule, int step)
{
    WizardLayout layout;
    layout.description = Description(type);
    layout.ftpLink = type == WizardType::Ftp;
    // Decided before the step, so an edited rule gets its fields even with step 1; the general
    // panel and the filler stay shown by default.
    if (!isNewRule) {
        ShowSections(type, layout);
        layout.previousShown = false;
        return layout;
    }
    if (step != 2) {
        layout.typePage = true;
        layout.okLabel = L"Next >";
        return layout;
    }
    layout.generalPanel = false;
    layout.filler = false;
    ShowSections(type, layout);
    layout.previousEnabled = true;
    layout.okLabel = L"Finish";
    return layout;
}

const wchar_t* WizardTitle(bool isNewRule, bool isFtp)
{
    if (isNewRule)
        return L"New tunnel rule";
    return isFtp ? L"Edit FTP tunnel rule" : L"Edit tunnel rule";
}

} // namespace Editors
