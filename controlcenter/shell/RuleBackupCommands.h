#pragma once

// The main frame's backup and restore commands: their file dialogs and message boxes around RuleBackup.

#include "RuleBackup.h"

#include <Korvane/RuleSet.h>

#include <wx/string.h>

#include <cstdint>
#include <functional>

class wxWindow;

namespace KorvaneShell {

// Asks for a file and saves the rule-set XML there as a backup; the outcome is shown in a message box.
void BackupRules(const wxString& ruleSetXml, wxWindow* parent);

// Brings restored rules into the model with their UUIDs kept and returns their number.
using RuleImport = std::function<uint32_t(const Korvane::RuleSet& rules)>;

// Asks for a backup file and imports what it restores; never talks to the service. The migration is
// MigrationThroughLibrary of MigrationLibraryFolders unless one is given.
void RestoreRules(wxWindow* parent, const RuleImport& import);
void RestoreRules(wxWindow* parent, const RuleImport& import, const RuleSetMigration& migration);

} // namespace KorvaneShell
