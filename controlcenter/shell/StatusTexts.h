#pragma once

#include "EditedRules.h"

#include <wx/string.h>

#include <vector>

namespace KorvaneShell {

// The rules the service holds as the user sees them: the model less the rules marked added or deleted.
unsigned CountServiceRules(const RuleMap& rules, const ChangeMarks& marks);

// The main frame's status line: field 1 empty while not connected.
wxString RulesStatusText(bool connected, unsigned serviceRules);
wxString ConnectionStatusText(bool connected);
wxString ServiceStatusText(bool connected, bool started);

// Every text field 2 and field 3 can show, so that each field is made wide enough for the longest.
std::vector<wxString> AllConnectionStatusTexts();
std::vector<wxString> AllServiceStatusTexts();

} // namespace KorvaneShell
