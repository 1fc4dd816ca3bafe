/*
 * Runs the complete migration through MigrateAllAndSave and checks what it leaves on disk and in
 * the log. A typical case places configuration or rule set files in a prepared folder, runs the
 * migration, then compares file bytes, backups, access modes, modification times or log lines with
 * what was there before. LegacyTest gives a case one such folder and log, while the loops build a
 * LegacyScope per pass so that passes do not see each other's files. BackupName and Backups
 * describe the same file name format from two sides and have to change together.
 */
#include "LegacyTestSupport.h"
#include "ProgramCopy.h"
#include "RuleSetDescription.h"

#include <Korvane/Legacy/Exports.h>
#include <Korvane/Platform/Paths.h>

#include <boost/filesystem.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <map>

using namespace KorvaneTest;

namespace {

// Compared byte for byte with the written file, so the line ends and the XML declaration count as
// well as the content.
const std::string kEmptyRuleSet = "<?xml version=\"1.0\"?>\n<RuleSet Version=\"2.1\"/>\n";

// Everything in a folder: name -> bytes.
std::map<std::string, std::string> Contents(const std::string& folder)
{
    // Two of these maps compare with ==, which covers a missing, an extra and a changed file at
    // once. Subfolders are left out, and modes and times are not part of the snapshot, so tests
    // check those separately.
    std::map<std::string, std::string> contents;
    for (const auto& entry : boost::filesystem::directory_iterator(folder))
        if (boost::filesystem::is_regular_file(entry.path()))
            contents[entry.path().filename().string()] = ReadFile(entry.path().string());
    return contents;
}

// Finds backups by the shape of their name, since the second in the stamp is not known beforehand.
// The result follows the sorted order of Contents, and because the stamps have a fixed width, that
// is also the order of the stamps.
std::vector<std::string> Backups(const std::string& folder, const std::string& name)
{
    std::vector<std::string> backups;
    for (const auto& entry : Contents(folder)) {
        const std::string& file = entry.first;
        // The 23 extra characters are a dot, 14 for the stamp and 8 for ".bak.xml". For
        // "RuleSet.xml" with 11 characters, a backup such as "RuleSet.xml.20240131120000.bak.xml"
        // has 34. The 14 stamp characters are not checked to be digits.
        if (file.size() == name.size() + 23 && file.compare(0, name.size() + 1, name + ".") == 0 &&
            file.compare(file.size() - 8, 8, ".bak.xml") == 0)
            backups.push_back(folder + file);
    }
    return backups;
}

// Gives nanoseconds, not seconds, although the type is time_t, so the result must not be passed to
// BackupName. Whole seconds would miss a file rewritten within the same second. The path has to
// exist, because the result of stat is not looked at.
std::time_t ModificationTime(const std::string& path)
{
    struct stat status;
    stat(path.c_str(), &status);
    return status.st_mtim.tv_sec * 1000000000L + status.st_mtim.tv_nsec;
}

// Builds the name a backup made at that second would get, so that a test can occupy it in advance.
// The stamp is in local time; with UTC the names would miss those the migration picks wherever the
// time zone has an offset. The 23 characters and the closing zero fit the buffer of 32.
std::string BackupName(const std::string& path, std::time_t moment)
{
    std::tm local = {};
    localtime_r(&moment, &local);
    char stamp[32];
    std::strftime(stamp, sizeof(stamp), ".%Y%m%d%H%M%S.bak.xml", &local);
    return path + stamp;
}

Korvane::RuleSet ReadRuleSet(const std::string& path)
{
    return Korvane::RuleSet(Korvane::WideString(Wide(ReadFile(path)).c_str()));
}

// Fills in the same four elements whatever the version, so with "1.2" the document is current and
// with "1.0" it has to be migrated. The path goes in without escaping and must not contain XML
// special characters such as & or <.
std::string Configuration(const std::string& version, const std::string& rules)
{
    return "<Configuration Version=\"" + version + "\"><Rules>" + rules +
           "</Rules><Log Level=\"information\" MaxSize=\"1048576\">/tmp/x.log</Log><ServerState>stopped</ServerState>"
           "<CertificatesStorage>/tmp/c</CertificatesStorage></Configuration>";
}

TEST_F(LegacyTest, AnEmptyFolderGetsTheDefaultsOnce)
{
    MigrateAllAndSave();
    const std::string folder = ConfigurationFolder();
    const std::map<std::string, std::string> written = Contents(folder);
    // A stop here is needed, because at() below throws when RuleSet.xml is missing. The count of
    // two also shows that no backup or temporary file is left behind.
    ASSERT_EQ(2u, written.size());
    EXPECT_EQ(kEmptyRuleSet, written.at("RuleSet.xml"));
    EXPECT_TRUE(ServiceConfiguration().GetRuleSetPath() == Korvane::WideString(Wide(folder + "RuleSet.xml").c_str()));
    EXPECT_EQ(0700u, ModeOf(folder));
    EXPECT_EQ(0600u, ModeOf(ConfigurationFile()));
    EXPECT_EQ(0600u, ModeOf(folder + "RuleSet.xml"));

    // The second run must not even write the same bytes again. Contents alone could not show that,
    // so the modification times are taken before it and compared after it.
    const std::time_t configurationTime = ModificationTime(ConfigurationFile());
    const std::time_t rulesTime = ModificationTime(folder + "RuleSet.xml");
    MigrateAllAndSave();
    EXPECT_EQ(written, Contents(folder));
    EXPECT_EQ(configurationTime, ModificationTime(ConfigurationFile()));
    EXPECT_EQ(rulesTime, ModificationTime(folder + "RuleSet.xml"));
}

TEST_F(LegacyTest, CurrentFilesStayAsTheyAre)
{
    ASSERT_TRUE(ServiceConfiguration::CreateDefault()->Save());
    WriteBytes(ConfigurationFolder() + "RuleSet.xml", ReadFile(FixturePath("rules-2.1.xml")));
    // A mode other than the 0700 the migration sets. If it is still 0750 at the end, the rights
    // were not applied, which is right for a run that has nothing to write.
    chmod(ConfigurationFolder().c_str(), 0750);
    const std::map<std::string, std::string> before = Contents(ConfigurationFolder());
    const std::time_t rulesTime = ModificationTime(ConfigurationFolder() + "RuleSet.xml");
    MigrateAllAndSave();
    EXPECT_EQ(before, Contents(ConfigurationFolder()));
    EXPECT_EQ(rulesTime, ModificationTime(ConfigurationFolder() + "RuleSet.xml"));
    EXPECT_EQ(0750u, ModeOf(ConfigurationFolder()));
}

TEST_F(LegacyTest, AnEarlierRuleSetIsBackedUpAndRewritten)
{
    // With a current configuration in place only the rule set is left to migrate, so the backup
    // and the new modes below come from that step.
    ASSERT_TRUE(ServiceConfiguration::CreateDefault()->Save());
    const std::string file = ConfigurationFolder() + "RuleSet.xml";
    const std::string old = ReadFile(FixturePath("rules-1.2.xml"));
    WriteBytes(file, old);
    // Starts from wider rights, so that the 0700 expected below can only come from the run.
    chmod(ConfigurationFolder().c_str(), 0750);
    MigrateAllAndSave();
    const std::vector<std::string> backups = Backups(ConfigurationFolder(), "RuleSet.xml");
    ASSERT_EQ(1u, backups.size());
    EXPECT_EQ(old, ReadFile(backups.front()));
    EXPECT_EQ(0600u, ModeOf(backups.front()));
    EXPECT_EQ(0600u, ModeOf(file));
    // Reads the new file back through RuleSet, so the three entries are found in what was really
    // written and not just in memory.
    EXPECT_EQ(3u, DescribeRuleSet(ReadRuleSet(file)).size());
    EXPECT_EQ(0700u, ModeOf(ConfigurationFolder()));
    EXPECT_EQ(0, RunXmllint("RuleSet.xsd", file));
}

TEST_F(LegacyTest, AnOldConfigurationNamingAnotherFolder)
{
    const std::string elsewhere = m_folder.Child("elsewhere/rules");
    boost::filesystem::create_directories(elsewhere);
    chmod(elsewhere.c_str(), 0750);
    // The last folder, "new", does not exist yet while its parent does. The run has to create
    // "new" with 0700 but leave the parent at the 0750 set above, since only the folder it makes
    // is its own to restrict.
    const std::string rules = m_folder.Child("elsewhere/rules/new/RuleSet.xml");
    const std::string old = Configuration("1.0", rules);
    WriteBytes(ConfigurationFile(), old);
    MigrateAllAndSave();
    const std::vector<std::string> backups = Backups(ConfigurationFolder(), "ServiceConfiguration.xml");
    ASSERT_EQ(1u, backups.size());
    EXPECT_EQ(old, ReadFile(backups.front()));
    EXPECT_EQ(0, RunXmllint("ServiceConfiguration.xsd", ConfigurationFile()));
    EXPECT_EQ(kEmptyRuleSet, ReadFile(rules));
    EXPECT_EQ(0700u, ModeOf(m_folder.Child("elsewhere/rules/new")));
    EXPECT_EQ(0750u, ModeOf(elsewhere));
    EXPECT_EQ(0700u, ModeOf(ConfigurationFolder()));
    // The rule set goes only to the path named in the old configuration; a second one at the
    // default place would mean that the path was lost in the migration.
    EXPECT_FALSE(boost::filesystem::exists(ConfigurationFolder() + "RuleSet.xml"));
}

TEST(SaveMigrationTest, AnotherSpellingOfTheConfigurationFolderGetsTheRights)
{
    // ConfigurationFolder() ends in a slash, so the three paths contain a double slash, a "./"
    // step and a way out and back in through "..". As text they differ from the folder's own path,
    // yet they name the same folder, and it must still get 0700. The configuration is already
    // version 1.2, so the rule set is the only file to be written.
    for (const char* spelling : {"/RuleSet.xml", "./RuleSet.xml", "../Korvane/RuleSet.xml"}) {
        SCOPED_TRACE(spelling);
        LegacyScope scope;
        WriteBytes(scope.ConfigurationFile(), Configuration("1.2", scope.ConfigurationFolder() + spelling));
        chmod(scope.ConfigurationFolder().c_str(), 0750);
        MigrateAllAndSave();
        EXPECT_EQ(kEmptyRuleSet, ReadFile(scope.ConfigurationFolder() + "RuleSet.xml"));
        EXPECT_EQ(0700u, ModeOf(scope.ConfigurationFolder()));
    }
}

// The rights are never applied through a link: the folder it names keeps its mode, and the run goes on.
TEST_F(LegacyTest, ALinkAtTheConfigurationFolderIsNotFollowed)
{
    const std::string target = m_folder.Child("target");
    boost::filesystem::create_directories(target);
    chmod(target.c_str(), 0755);
    boost::filesystem::create_directories(DataFolder());
    // The link takes the place of the configuration folder itself, so files written to that folder
    // end up in the target while its mode must stay 0755.
    boost::filesystem::create_directory_symlink(target, DataFolder() + "/Korvane");
    MigrateAllAndSave();
    EXPECT_EQ(0755u, ModeOf(target));
    EXPECT_EQ(kEmptyRuleSet, ReadFile(target + "/RuleSet.xml"));
    const std::string warning = "Warning: Could not apply security settings for \"" + ConfigurationFolder() +
                                "\": Not a directory.";
    const std::vector<std::string> lines = m_log.Messages();
    // The run goes on after the first warning: both the configuration and the rule set are written
    // here, and the same line is expected twice.
    EXPECT_EQ(2, std::count(lines.begin(), lines.end(), warning)) << ::testing::PrintToString(lines);
}

// A backup name of the same second: identical bytes are that backup, other bytes move the stamp on, for
// three seconds at most. The names are taken from a second before now on, whatever second the run sees.
TEST(SaveMigrationTest, BackupNamesAlreadyTaken)
{
    const std::string old = ReadFile(FixturePath("rules-1.2.xml"));
    for (const bool identical : {true, false}) {
        SCOPED_TRACE(identical ? "identical bytes" : "other bytes");
        LegacyScope scope;
        ASSERT_TRUE(ServiceConfiguration::CreateDefault()->Save());
        const std::string file = scope.ConfigurationFolder() + "RuleSet.xml";
        WriteBytes(file, old);
        const std::time_t now = std::time(nullptr);
        // Seven names are taken, from now - 1 to now + 5. If the run starts at now + 1 and moves
        // the stamp on by three seconds, it reaches now + 4, which is still taken. A shorter range
        // could leave a free name on a slow machine, and the save would then succeed.
        for (std::time_t moment = now - 1; moment <= now + 5; ++moment)
            WriteBytes(BackupName(file, moment), identical ? old : "other bytes");
        // Taken after the seven backups are in place, so any further backup shows up as a
        // difference.
        const std::map<std::string, std::string> before = Contents(scope.ConfigurationFolder());
        MigrateAllAndSave();
        std::map<std::string, std::string> after = Contents(scope.ConfigurationFolder());
        if (identical) {
            EXPECT_EQ(3u, DescribeRuleSet(ReadRuleSet(file)).size());
            // The rule set itself is meant to change, so it is left out on both sides. What
            // remains must be equal, which shows that the existing backup was reused and no new
            // one was added.
            after.erase("RuleSet.xml");
            std::map<std::string, std::string> expected = before;
            expected.erase("RuleSet.xml");
            EXPECT_EQ(expected, after);
        } else {
            // Without a backup the old rule set must not be overwritten, so the whole folder stays
            // as it was, including RuleSet.xml.
            EXPECT_EQ(before, after);
            const std::vector<std::string> lines = scope.m_log.Messages();
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ("Fatal error: Could not save new rule set: could not back up \"" + file + "\" (File exists).",
                      lines.back());
        }
    }
}

TEST_F(LegacyTest, ARuleSetFolderThatCannotBeMade)
{
    // A plain file stands where a parent folder is needed, so creating "file/sub" fails with "Not
    // a directory" for any user, root included. Taking away write permission would not stop root.
    WriteBytes(m_folder.Child("file"), "x");
    WriteBytes(ConfigurationFile(), Configuration("1.2", m_folder.Child("file/sub/RuleSet.xml")));
    // The file system error must end up as a log line and not leave the migration as an exception.
    // Its own text is quoted inside the message, hence the nested quotes in the expected line.
    EXPECT_NO_THROW(MigrateAllAndSave());
    const std::vector<std::string> lines = m_log.Messages();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("System error: Could not save new rule set: could not create directory \"create_directory: Not a "
              "directory: \"" + m_folder.Child("file/sub") + "\"\".",
              lines.back());
}

TEST_F(LegacyTest, AFolderAtTheRuleSetName)
{
    // The configured rule set path is an existing folder, so opening it as a file fails. The
    // folder has to survive the attempt.
    const std::string rules = m_folder.Child("rules");
    boost::filesystem::create_directories(rules);
    WriteBytes(ConfigurationFile(), Configuration("1.2", rules));
    EXPECT_NO_THROW(MigrateAllAndSave());
    const std::vector<std::string> lines = m_log.Messages();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("Fatal error: Could not save new rule set: could not open file \"" + rules + "\".", lines.back());
    EXPECT_TRUE(boost::filesystem::is_directory(rules));
}

TEST_F(LegacyTest, AConfigurationThatCannotBeBackedUpOrWritten)
{
    const std::string rules = m_folder.Child("rules.xml");
    const std::string old = Configuration("1.0", rules);
    WriteBytes(ConfigurationFile(), old);
    const std::time_t now = std::time(nullptr);
    // Occupies the same seven names as in BackupNamesAlreadyTaken, this time for the
    // configuration, so that its backup is the step that fails.
    for (std::time_t moment = now - 1; moment <= now + 5; ++moment)
        WriteBytes(BackupName(ConfigurationFile(), moment), "other bytes");
    MigrateAllAndSave();
    EXPECT_EQ(old, ReadFile(ConfigurationFile()));
    EXPECT_EQ("Fatal error: Could not save service configuration: could not back up \"" + ConfigurationFile() +
                  "\" (File exists).",
              m_log.Messages().back());
    // A configuration that could not be saved also stops the rule set from being written, although
    // nothing stands in the way at that path.
    EXPECT_FALSE(boost::filesystem::exists(rules));

    // Frees the names again, so that the single backup found at the end must come from the second
    // run.
    for (std::time_t moment = now - 1; moment <= now + 5; ++moment)
        boost::filesystem::remove(BackupName(ConfigurationFile(), moment));
    // A folder at the temporary name lets the backup succeed but blocks the write. The old
    // configuration stays in place, and the backup is already there because it is made before the
    // new file.
    boost::filesystem::create_directory(ConfigurationFile() + ".part");
    MigrateAllAndSave();
    EXPECT_EQ(old, ReadFile(ConfigurationFile()));
    EXPECT_EQ("Fatal error: Could not save service configuration: could not write file \"" + ConfigurationFile() +
                  "\".",
              m_log.Messages().back());
    const std::vector<std::string> backups = Backups(ConfigurationFolder(), "ServiceConfiguration.xml");
    ASSERT_EQ(1u, backups.size());
    EXPECT_EQ(old, ReadFile(backups.front()));
}

TEST(SaveMigrationTest, AnUnknownFolderWritesNothing)
{
    // A relative path is not accepted as the data folder. The 22 in the expected line is EINVAL on
    // Linux.
    ScopedEnvironment variable("KORVANE_COMMON_DATA_DIR", "relative");
    LogCapture log(Korvane::LEVEL_INFO);
    const std::string beside = Korvane::Platform::GetExecutableFolder();
    const bool hadConfiguration = boost::filesystem::exists(beside + "/ServiceConfiguration.xml");
    MigrateAllAndSave();
    ExpectLines({"Error: Could not get special folder path (system error is \"22\").",
                 "Fatal error: Could not save migrated files: the configuration folder is unknown."},
                log.Messages());
    EXPECT_FALSE(!hadConfiguration && boost::filesystem::exists("ServiceConfiguration.xml"));
}

// Run by the test below in a copy of this program with both schemas beside it.
TEST(SaveMigrationTest, TestModeInsideCopy)
{
    if (!IsInProgramCopy())
        GTEST_SKIP() << "runs only in a copy of the program";
    LegacyScope scope;
    const std::string beside = Korvane::Platform::GetExecutableFolder() + "/";
    // The mode is set to 0755 and expected unchanged at the end: in test mode the files go beside
    // the program, and that folder's rights are left alone.
    chmod(beside.c_str(), 0755);
    // Only the rule set is placed here. The configuration is missing, so the run creates the
    // default one, whose rule set path leads to this old file.
    WriteBytes(beside + "RuleSet.xml", ReadFile(FixturePath("rules-1.2.xml")));
    SetTestModeToggle(true);
    MigrateAllAndSave();
    // Switched off before the checks, so that ConfigurationFolder() is not asked for while test
    // mode is on. The last check then shows that the usual folder was never created.
    SetTestModeToggle(false);
    EXPECT_EQ(0, RunXmllint("ServiceConfiguration.xsd", beside + "ServiceConfiguration.xml"));
    EXPECT_EQ(3u, DescribeRuleSet(ReadRuleSet(beside + "RuleSet.xml")).size());
    EXPECT_EQ(1u, Backups(beside, "RuleSet.xml").size());
    EXPECT_EQ(0755u, ModeOf(beside));
    EXPECT_FALSE(boost::filesystem::exists(scope.ConfigurationFolder()));
}

TEST(SaveMigrationTest, TestModeWritesBesideTheProgram)
{
    // Inside the copy this test must not start yet another copy.
    if (IsInProgramCopy())
        GTEST_SKIP();
    std::string output;
    EXPECT_EQ(0, RunInProgramCopy("SaveMigrationTest.TestModeInsideCopy", {"ServiceConfiguration.xsd", "RuleSet.xsd"},
                                  output))
        << output;
}

} // namespace
