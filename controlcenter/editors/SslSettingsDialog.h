#pragma once

// The seam to the SSL certificate manager's endpoint settings dialog (SslSettingsDialog.cpp).

#include "SslSettings.h"

class EditorEnvironment;
class wxWindow;

// Runs the dialog modally on the values (isServer: the accepting side); true on OK, the values then
// holding the user's choice.
bool RunSslEndpointSettingsDialog(EditorEnvironment& environment, wxWindow* parent, bool isServer,
                                  Editors::SslEndpointSettings& settings);
