#pragma once

// The seam to the SSL certificate manager's endpoint settings dialog. Its program defines the function;
// until it does, SslSettingsStandIn.cpp answers Cancel, so the values stay as they are.

#include "SslSettings.h"

class EditorEnvironment;
class wxWindow;

// Runs the dialog modally on the values (isServer: the accepting side); true on OK, the values then
// holding the user's choice.
bool RunSslEndpointSettingsDialog(EditorEnvironment& environment, wxWindow* parent, bool isServer,
                                  Editors::SslEndpointSettings& settings);
