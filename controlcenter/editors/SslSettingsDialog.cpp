#include "SslSettingsDialog.h"

#include "EditorEnvironment.h"
#include "SslEndpointSettingsDlg.h"
#include "SslManagerContext.h"

bool RunSslEndpointSettingsDialog(EditorEnvironment& environment, wxWindow* parent, bool isServer,
                                  Editors::SslEndpointSettings& settings)
{
    // The program's environment also serves the certificate manager; one without it (a test's) has no
    // certificates to offer, so the values stay as they are.
    KorvaneSsl::SslManagerContext* context = dynamic_cast<KorvaneSsl::SslManagerContext*>(&environment);
    if (context == nullptr)
        return false;
    KorvaneSsl::SslEndpointSettingsDlg dialog(isServer, settings.certificateId, settings.remoteCertificateIds, parent,
                                              *context);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    settings.certificateId = dialog.GetCertificateId();
    settings.remoteCertificateIds = dialog.GetRemoteCertificateIds();
    return true;
}
