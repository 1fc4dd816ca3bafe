/*
 * Runs the backup and restore commands on a real frame, with an expectation object answering each
 * file or message dialog in place of a user. The rules come from an earlier-format fixture that is
 * migrated to current XML, and a backup made from them is later fed to the restore. Messages
 * collect in one list per test, so the tests check the caption, text and count after each command.
 * A small import callback notes how many rules a restore handed over.
 */
#include "RuleBackupCommands.h"

#include "DialogExpectations.h"
#include "TempFolder.h"

#include <Korvane/Platform/TextCodec.h>

#include <wx/filedlg.h>
#include <wx/frame.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using namespace KorvaneShell;
using namespace KorvaneTest;

namespace {

// Decodes the fixture's bytes to wide text, lets the migration library fill a rule set from it and
// serialises that set, so the tests back up XML in the form RuleSet itself writes.
wxString CurrentRules()
{
    const std::string bytes = ReadFile(std::string(KORVANE_LEGACY_FIXTURES) + "/rules-1.2.xml");
    Korvane::RuleSet rules;
    MigrationThroughLibrary(MigrationLibraryFolders())(
        Korvane::BasicString<wchar_t>(Korvane::Platform::DecodeXmlFileText(bytes).c_str()), rules);
    Korvane::BasicString<wchar_t> xml;
    rules.GetXml(xml);
    return wxString(xml.GetCStr());
}

class RuleBackupCommandsTest : public ::testing::Test
{
protected:
    RuleBackupCommandsTest() : m_frame(new wxFrame(nullptr, wxID_ANY, "rules")) {}
    // Destroy() rather than delete, because wxWidgets deletes a top-level window only once its
    // pending events are handled.
    ~RuleBackupCommandsTest() override { m_frame->Destroy(); }

    ToolkitAssertionsFail m_assertions;
    TempFolder m_temp;
    wxFrame* m_frame;
    std::vector<ShownMessage> m_shown;
};

} // namespace

TEST_F(RuleBackupCommandsTest, ABackupReportsWhatItSavedOrWhyNot)
{
    const wxString xml = CurrentRules();
    const std::string path = m_temp.Child("rules.zip");
    wxTEST_DIALOG(BackupRules(xml, m_frame), ExpectFile(path), ExpectMessage(m_shown));
    ASSERT_EQ(1u, m_shown.size());
    EXPECT_EQ("Rules backup", m_shown[0].caption);
    EXPECT_EQ("Successfully saved 3 rule(s).", m_shown[0].text);
    EXPECT_TRUE(m_shown[0].style & wxICON_INFORMATION);
    const std::string saved = ReadFile(path);

    // The temporary file beside it cannot be made: the old backup stays as it was.
    ASSERT_EQ(0, ::mkdir((path + ".part").c_str(), 0700));
    // The appended XML comment makes this content differ from the first backup, so equal bytes
    // afterwards prove that the old file was kept and not merely rewritten.
    wxTEST_DIALOG(BackupRules(xml + "<!-- other -->", m_frame), ExpectFile(path), ExpectMessage(m_shown));
    ASSERT_EQ(2u, m_shown.size());
    EXPECT_EQ("Rules backup", m_shown[1].caption);
    EXPECT_EQ("Could not save the rules backup to \"" + path + "\": Is a directory.", m_shown[1].text);
    EXPECT_EQ(saved, ReadFile(path));
    EXPECT_TRUE(m_shown[1].style & wxICON_ERROR);

    // Cancelled: nothing written, nothing shown.
    wxTEST_DIALOG(BackupRules(xml + "changed", m_frame), ExpectFile(path, wxID_CANCEL));
    EXPECT_EQ(2u, m_shown.size());
    EXPECT_EQ(saved, ReadFile(path));
}

TEST_F(RuleBackupCommandsTest, ARestoreImportsOnlyWhatItRestored)
{
    const std::string backup = m_temp.Child("rules.zip");
    wxTEST_DIALOG(BackupRules(CurrentRules(), m_frame), ExpectFile(backup), ExpectMessage(m_shown));
    std::ofstream(m_temp.Child("empty.xml")).close();
    std::ofstream(m_temp.Child("earlier.xml")) << ReadFile(std::string(KORVANE_LEGACY_FIXTURES) + "/rules-1.2.xml");
    ASSERT_EQ(0, ::mkfifo(m_temp.Child("fifo").c_str(), 0600));
    // A folder without a migration library: the current-format backup must restore with it, while
    // the earlier-format file must fail for want of the library.
    const std::string nothing = m_temp.Child("nothing");
    ::mkdir(nothing.c_str(), 0700);

    // A null text means that no message may follow the file dialog; imported stays 0 in the rows
    // where the callback must not receive any rules.
    struct Row
    {
        std::string file;
        std::vector<std::string> migrationFolders;
        const char* text;
        int imported;
    } rows[] = {
        {backup, {nothing}, "Successfully restored 3 rule(s).", 3},
        {m_temp.Child("empty.xml"), MigrationLibraryFolders(),
         "The rules restore has been failed. File is empty or has invalid format.", 0},
        {m_temp.Child("earlier.xml"), {nothing},
         "The rules restore has been failed. Could not load or use one or more components. Please reinstall Korvane.",
         0},
        {m_temp.Child("earlier.xml"), MigrationLibraryFolders(), "Successfully restored 3 rule(s).", 3},
        // A FIFO returns at once and shows nothing.
        {m_temp.Child("fifo"), MigrationLibraryFolders(), nullptr, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        m_shown.clear();
        int imported = 0;
        // Writes to the row's own counter, so a 0 left there shows that no rules reached the
        // import.
        const RuleImport import = [&imported](const Korvane::RuleSet& rules) {
            imported = static_cast<int>(rules.GetSize());
            return rules.GetSize();
        };
        if (row.text != nullptr) {
            wxTEST_DIALOG(RestoreRules(m_frame, import, MigrationThroughLibrary(row.migrationFolders)),
                          ExpectFile(row.file), ExpectMessage(m_shown));
            ASSERT_EQ(1u, m_shown.size());
            EXPECT_EQ("Rules restore", m_shown[0].caption);
            EXPECT_EQ(row.text, m_shown[0].text);
        } else {
            const ModalDialogRecorder after;
            wxTEST_DIALOG(RestoreRules(m_frame, import, MigrationThroughLibrary(row.migrationFolders)),
                          ExpectFile(row.file));
            EXPECT_TRUE(after.shown.empty());
        }
        EXPECT_EQ(row.imported, imported);
    }

    bool isImported = false;
    // The comma expression sets the flag and then yields 0u as the import count.
    wxTEST_DIALOG(RestoreRules(m_frame, [&isImported](const Korvane::RuleSet&) { return (isImported = true), 0u; }),
                  ExpectFile(backup, wxID_CANCEL));
    EXPECT_FALSE(isImported);
}
