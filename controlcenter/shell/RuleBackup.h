#pragma once

// Rule backups without a display: the ZIP archive made and read in memory, the file written atomically and
// read without ever blocking, and the decision what a restored file holds.

#include <Korvane/RuleSet.h>
#include <Korvane/String.h>

#include <wx/datetime.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class wxOutputStream;

namespace KorvaneShell {

// The archive's one entry.
extern const char kRuleBackupEntryName[];
// A restored file, and the entry inflated from it, are read up to this size; anything larger holds nothing
// to restore (a small crafted archive could otherwise exhaust memory).
constexpr std::size_t kRestoreLimit = 64u << 20;

// The archive with the one entry "RuleSet.xml" (deflated at level 9, dated `when`) holding the bytes.
// False when any write or either close failed: `out` then holds no usable archive.
bool WriteRuleBackupArchive(const std::string& utf8Xml, const wxDateTime& when, wxOutputStream& out);

// The backup of the rule-set XML (UTF-8) as `path`, made whole in memory, then written atomically and
// owner-only (a rule set carries proxy passwords). An empty text, or the system's text of the failure,
// which left any old file as it was and no temporary file.
std::wstring SaveRuleBackup(const std::string& path, const std::string& utf8Xml);

// Converts rule-set XML of an earlier version into `rules` (left empty when it cannot); throws
// Korvane::DllException when the converter cannot be bound.
using RuleSetMigration = std::function<void(const Korvane::BasicString<wchar_t>& xml, Korvane::RuleSet& rules)>;

// Folders searched for libKorLegacy.so: the executable's, the core library's, then KORVANE_MODULE_PATH.
std::vector<std::string> MigrationLibraryFolders();
// The migration library of the first folder that holds it, bound for each call and released after it.
RuleSetMigration MigrationThroughLibrary(const std::vector<std::string>& folders);

struct RestoredRules
{
    enum class Outcome
    {
        // The file cannot be opened or is no regular file: nothing is shown.
        QUIET,
        RESTORED,
        NOTHING_TO_RESTORE,
        MISSING_COMPONENTS,
        // Building the rule set failed otherwise (a missing schema): `error` says how.
        FAILED
    };

    Outcome outcome = Outcome::QUIET;
    Korvane::RuleSet rules;
    std::wstring error;
};

// What the file at `path` restores: a ZIP archive's "RuleSet.xml" entry (exact name), else the whole file;
// current rule-set XML, else what the migration makes of it. The file is opened without blocking (a FIFO
// or a device is never waited for) and read once; the toolkit's log stays quiet meanwhile.
RestoredRules ReadRuleBackup(const std::string& path, const RuleSetMigration& migration);

} // namespace KorvaneShell
