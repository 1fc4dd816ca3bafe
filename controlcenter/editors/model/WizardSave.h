#pragma once

// The rule wizard's OK as a whole: the identifiers its fields make are checked by the modules that will
// read them before anything is written, then written into the rule it edits.

#include "WizardIdentifiers.h"

#include <Korvane/Rules.h>

#include <optional>
#include <string>
#include <vector>

namespace Editors {

// The module's reason for refusing the input's or the destination's identifier (an input port 0 on a
// router mapping, a proxy port 0), the input's first; none when both are read. Port warnings are left to
// SaveWizardRule, which builds the same identifiers again.
std::optional<std::wstring> CheckWizardIdentifiers(const WizardForm& form, const std::vector<NetworkAdapter>& adapters);

// The two identifiers into one input and one connecting destination (WriteWizardEndpoints),
// then the inactive-adapter check of the inputs or, when none is on one, the destinations (a warning
// at most). True when the rule changed.
bool SaveWizardRule(Korvane::TunnelRule& rule, const WizardForm& form, const std::vector<NetworkAdapter>& adapters,
                    Service& service, Messages& messages);

} // namespace Editors
