#pragma once

// The rule wizard's fields read from the rule it edits.

#include "WizardIdentifiers.h"

#include <Korvane/Rules.h>

namespace Editors {

// The adapter entry that keeps a listener's binding as it was (the dialog's list may grow by an absent
// adapter): an adapter other than "all" is that adapter; with "all" or none, the host "*", "0.0.0.0" or
// none is "all", "127.0.0.1" and "localhost" are "loopback", a listed adapter's address is that adapter
// and any other host is kept as stored.
void MapWizardBinding(const std::wstring& host, const std::wstring& adapter, std::vector<NetworkAdapter>& adapters,
                      WizardForm& form, Messages& messages);

// The input, when combined and in a mode the wizard reads (IsWizardInputMode), chooses the type (FTP
// stays FTP) and its fields; the destination, when combined and connecting, fills the fields of that type
// only. Identifiers no module reads leave the defaults.
WizardForm ReadWizardRule(const Korvane::TunnelRule& rule, std::vector<NetworkAdapter>& adapters,
                          Messages& messages);

} // namespace Editors
