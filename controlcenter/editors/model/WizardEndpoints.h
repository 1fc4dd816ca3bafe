#pragma once

// How the rule wizard writes its two identifiers into the rule it edits: one input, accepting unless it
// is a serial line, and one connecting destination, kept endpoints keeping their UUIDs and listeners.

#include <Korvane/Rules.h>

#include <string>

namespace Editors {

// Leaves the rule one combined input (accepting as IsAcceptingWizardInput says) and one combined
// connecting destination with these identifiers (an extra or split endpoint and an accepting destination
// are removed, an input in the other mode is rewritten; a missing one is added with a new UUID) and the
// FTP listeners exactly when isFtp. True when anything changed. Identifiers are compared in the form their
// module writes, so an unedited rule reports no change.
bool WriteWizardEndpoints(Korvane::TunnelRule& rule, const std::wstring& inputIdentifier,
                          const std::wstring& destinationIdentifier, bool isFtp);

} // namespace Editors
