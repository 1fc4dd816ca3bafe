#include "SslSettingsDialog.h"

// Until the certificate manager's dialog is there: nothing to choose, so nothing changes.
bool RunSslEndpointSettingsDialog(EditorEnvironment&, wxWindow*, bool, Editors::SslEndpointSettings&)
{
    return false;
}
