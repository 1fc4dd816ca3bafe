/*
 * Leads the user through backup and restore: a file dialog, the work in RuleBackup, then one box
 * with the result. Cancelling the dialog ends either command silently. Failures reach the user
 * both as returned texts or outcomes and as exceptions, which are caught here so that they do not
 * escape into the event loop. Restored rules go to the caller's import function, not straight into
 * a model.
 */
#include "RuleBackupCommands.h"

#include <Korvane/Exceptions.h>

#include <wx/filedlg.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include <exception>

namespace KorvaneShell {

namespace {

const char kBackupTitle[] = "Rules backup";
const char kRestoreTitle[] = "Rules restore";

void ShowError(const wxString& text, const char* title, wxWindow* parent)
{
    wxMessageBox(text, title, wxOK | wxICON_ERROR, parent);
}

// The pattern carries "%1%" where the number goes: "Successfully saved %1% rule(s)." with a count
// of 3 shows "Successfully saved 3 rule(s)."
void ShowDone(const char* pattern, uint32_t count, const char* title, wxWindow* parent)
{
    wxString text(pattern);
    text.Replace("%1%", wxString::Format("%u", count));
    wxMessageBox(text, title, wxOK | wxICON_INFORMATION, parent);
}

} // namespace

void BackupRules(const wxString& ruleSetXml, wxWindow* parent)
{
    wxFileDialog dialog(parent, "Choose a file to backup rules", wxString(), wxString(),
                        "ZIP files (*.zip)|*.zip|All files (*.*)|*.*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT,
                        wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_OK)
        return;
    const wxString path = dialog.GetPath();
    try {
        // An empty text means success. The file is written before the rules are counted, as the
        // count serves the message alone.
        const std::wstring error = SaveRuleBackup(path.utf8_string(), ruleSetXml.utf8_string());
        if (!error.empty()) {
            // Filled by hand: the path may hold "%2%" itself.
            ShowError("Could not save the rules backup to \"" + path + "\": " + error + ".", kBackupTitle, parent);
            return;
        }
        // Counted by reading back the XML the model produced.
        const Korvane::RuleSet rules(Korvane::BasicString<wchar_t>(ruleSetXml.wc_str()));
        ShowDone("Successfully saved %1% rule(s).", rules.GetSize(), kBackupTitle, parent);
    } catch (const Korvane::LocalException& error) {
        ShowError(error.GetWhat(), kBackupTitle, parent);
    } catch (const std::exception& error) {
        ShowError(wxString::FromUTF8(error.what()), kBackupTitle, parent);
    }
}

void RestoreRules(wxWindow* parent, const RuleImport& import)
{
    // Building the migration loads no library; that waits until a file turns out to need
    // converting.
    RestoreRules(parent, import, MigrationThroughLibrary(MigrationLibraryFolders()));
}

void RestoreRules(wxWindow* parent, const RuleImport& import, const RuleSetMigration& migration)
{
    // The toolkit's own reports (a ZIP reader meeting plain XML) stay away from the user; ours are boxes.
    const wxLogNull quiet;
    wxFileDialog dialog(parent, "Choose a file to restore rules", wxString(), wxString(),
                        "ZIP files (*.zip)|*.zip|XML files (*.xml)|*.xml|All files (*.*)|*.*",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_OK)
        return;
    const RestoredRules restored = ReadRuleBackup(dialog.GetPath().utf8_string(), migration);
    switch (restored.outcome) {
    // A file that could not be opened or is not a regular one ends the command without a box.
    case RestoredRules::Outcome::QUIET:
        return;
    case RestoredRules::Outcome::NOTHING_TO_RESTORE:
        ShowError("The rules restore has been failed. File is empty or has invalid format.", kRestoreTitle, parent);
        return;
    case RestoredRules::Outcome::MISSING_COMPONENTS:
        ShowError("The rules restore has been failed. Could not load or use one or more components. Please "
                  "reinstall Korvane.",
                  kRestoreTitle, parent);
        return;
    case RestoredRules::Outcome::FAILED:
        // The text comes from the exception that stopped the building of the rule set.
        ShowError(restored.error, kRestoreTitle, parent);
        return;
    case RestoredRules::Outcome::RESTORED:
        break;
    }
    // Only a non-empty rule set gets this far. The import may throw, in which case the success box
    // is skipped and the error shown instead.
    try {
        import(restored.rules);
        ShowDone("Successfully restored %1% rule(s).", restored.rules.GetSize(), kRestoreTitle, parent);
    } catch (const Korvane::LocalException& error) {
        ShowError(error.GetWhat(), kRestoreTitle, parent);
    } catch (const std::exception& error) {
        ShowError(wxString::FromUTF8(error.what()), kRestoreTitle, parent);
    }
}

} // namespace KorvaneShell
