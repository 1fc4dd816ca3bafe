/*
 * Tests how MigrateCurrentRuleSet finds the rule-set file through the saved configuration, decodes
 * it, and returns, converts or empties the rule set. Most cases are rows of one table, each with
 * its own data folder and log; cases needing a special file or folder have their own tests.
 * Throughout, the file on disk must keep its bytes, because this function fills an output object
 * and saves nothing. The missing-schema case needs a program folder without RuleSet.xsd, so it
 * runs in a copy of the program started by the last test.
 */
#include "LegacyTestSupport.h"
#include "ProgramCopy.h"
#include "RuleSetDescription.h"

#include <Korvane/Exceptions.h>
#include <Korvane/Legacy/Exports.h>

#include <boost/filesystem.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace KorvaneTest;

namespace {

const std::string kStart = "Information: Starting rule set migration...";
const std::string kOpening = "Information: Opening current rule set file...";

// A default configuration on disk, so that the rule set lies at <configuration folder>/RuleSet.xml.
void SaveDefaultConfiguration()
{
    // ASSERT_TRUE returns from this helper only, so the calling test carries on after a failed
    // save.
    ASSERT_TRUE(ServiceConfiguration::CreateDefault()->Save());
}

// Writes the mark FF FE, then each character followed by a zero byte: "AB" becomes FF FE 41 00 42
// 00. That is right for ASCII input only, so the UTF-16 row inserts the bytes FC 00 for its
// u-umlaut by hand and cuts the second mark off with substr(2).
std::string Utf16Le(const std::string& ascii)
{
    std::string bytes = "\xff\xfe";
    for (char c : ascii)
        bytes += std::string(1, c) + std::string(1, '\0');
    return bytes;
}

TEST(CurrentRuleSetMigrationTest, ReadsConvertsOrStartsEmpty)
{
    const std::string rules12 = ReadFile(FixturePath("rules-1.2.xml"));
    // The byte FC is u-umlaut in windows-1252 and is not valid UTF-8, so this text tests the
    // single-byte decoding both with and without a declaration. The expected description holds the
    // same letter as the UTF-8 bytes C3 BC.
    const std::string named = "<RuleSet Version=\"1.2\"><Rule Uuid=\"u\" Name=\"M\xfcller\" ErrorsTreatment=\"error\" "
                              "IsEnabled=\"true\"><F/><I/><D/></Rule></RuleSet>";
    const std::string mueller = "T u 'M\xc3\xbcller' on error filters[] in[] out[]";
    struct Row
    {
        const char* name;
        bool hasConfiguration;
        // Only whether this is null matters; the file is filled from bytes.
        const char* content; // null: no rule-set file
        std::string bytes;
        // False where the file is already current. The other rows give true, including those that
        // end with an empty rule set.
        bool result;
        std::vector<std::string> rules;
        std::vector<std::string> lines;
    } rows[] = {
        {"current", true, "", ReadFile(FixturePath("rules-2.1.xml")), false,
         {"T 21-1 'Current' on error filters[] in[21-1a tcp://*:8080 accepts] out[]"},
         {kStart, kOpening, "Information: Migration is not required, migration stopped."}},
        {"missing", true, nullptr, "", true, {}, {kStart, kOpening, "Information: File not found, migration stopped."}},
        {"no configuration", false, "", rules12, true, {},
         {kStart, kOpening, "Fatal error: Could not get rule set file path (service configuration getting error)."}},
        {"legacy", true, "", rules12, true,
         {"T 12-1 'Off' off warning filters[] in[12-1a Udp://*:514 - pre(Tunnel/Ftp/Active=)] "
          "out[12-1b udp://10.0.0.2:514 -]",
          "T 12-2 'Info' on information filters[] in[] out[]", "T 12-3 'Fatal' off error filters[] in[] out[]"},
         {kStart, kOpening, "Information: Rule set migration finished."}},
        {"UTF-16 with a mark", true, "", Utf16Le("<RuleSet Version=\"1.2\"><Rule Uuid=\"u\" Name=\"M") +
                                             std::string("\xfc\0", 2) +
                                             Utf16Le("ller\" ErrorsTreatment=\"error\" IsEnabled=\"true\"><F/><I/><D/>"
                                                     "</Rule></RuleSet>").substr(2),
         true, {mueller}, {kStart, kOpening, "Information: Rule set migration finished."}},
        {"declared windows-1252", true, "", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>" + named, true, {mueller},
         {kStart, kOpening, "Information: Rule set migration finished."}},
        {"undeclared single byte", true, "", named, true, {mueller},
         {kStart, kOpening, "Information: Rule set migration finished."}},
        {"UTF-8 with a mark", true, "", "\xef\xbb\xbf" + ReadFile(FixturePath("rules-2.1.xml")), false,
         {"T 21-1 'Current' on error filters[] in[21-1a tcp://*:8080 accepts] out[]"},
         {kStart, kOpening, "Information: Migration is not required, migration stopped."}},
        {"unconvertible", true, "", "not XML", true, {},
         {kStart, kOpening, "Warning: File has invalid format, migration stopped.",
          "Information: Rule set migration finished."}},
    };
    // The "no configuration" row still writes a valid legacy file, which proves that the file is
    // not picked up when the configuration giving its path is absent.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LegacyScope scope;
        const std::string file = scope.ConfigurationFolder() + "RuleSet.xml";
        if (row.hasConfiguration)
            SaveDefaultConfiguration();
        if (row.content != nullptr)
            WriteBytes(file, row.bytes);
        Korvane::RuleSet output;
        // A rule put in beforehand must be gone afterwards, so output is replaced rather than
        // added to, even where the result is empty.
        output.Append(Korvane::TunnelRule(Korvane::WideString(L"left-over")));
        EXPECT_EQ(row.result, MigrateCurrentRuleSet(output));
        EXPECT_EQ(row.rules, DescribeRuleSet(output));
        ExpectLines(row.lines, scope.m_log.Messages());
        if (row.content != nullptr)
            EXPECT_EQ(row.bytes, ReadFile(file));
        else
            EXPECT_FALSE(boost::filesystem::exists(file));
    }
}

TEST_F(LegacyTest, AFolderAtTheRuleSetNameCountsAsNoFile)
{
    SaveDefaultConfiguration();
    boost::filesystem::create_directories(ConfigurationFolder() + "RuleSet.xml");
    Korvane::RuleSet output;
    // Same outcome as the "missing" row: true with an empty set, and no exception for the folder.
    EXPECT_TRUE(MigrateCurrentRuleSet(output));
    EXPECT_EQ(0u, output.GetSize());
}

TEST_F(LegacyTest, AnUnreadableRuleSetIsNotReplaced)
{
    // Root bypasses mode bits, so chmod to 0 would not make the read fail.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads files of any mode";
    SaveDefaultConfiguration();
    const std::string file = ConfigurationFolder() + "RuleSet.xml";
    WriteBytes(file, ReadFile(FixturePath("rules-1.2.xml")));
    chmod(file.c_str(), 0);
    Korvane::RuleSet output;
    // Unlike a missing or malformed file, one that exists but cannot be read raises an exception;
    // giving an empty set instead could lead a caller to overwrite rules that are still there.
    EXPECT_THROW(MigrateCurrentRuleSet(output), Korvane::SystemException);
    ExpectLines({kStart, kOpening,
                 "Fatal error: Could not read rule set file \"" + file + "\": Permission denied."},
                m_log.Messages());
}

// Run by the test below in a copy of this program with ServiceConfiguration.xsd only.
TEST(CurrentRuleSetMigrationTest, MissingSchemaInsideCopy)
{
    if (!IsInProgramCopy())
        GTEST_SKIP() << "runs only in a copy of the program";
    // One current and one legacy file: the schema is needed in both cases, so neither may get
    // through without it.
    for (const char* fixture : {"rules-2.1.xml", "rules-1.2.xml"}) {
        SCOPED_TRACE(fixture);
        LegacyScope scope;
        SaveDefaultConfiguration();
        const std::string file = scope.ConfigurationFolder() + "RuleSet.xml";
        const std::string bytes = ReadFile(FixturePath(fixture));
        WriteBytes(file, bytes);
        Korvane::RuleSet output;
        EXPECT_THROW(MigrateCurrentRuleSet(output), Korvane::SystemException);
        ExpectLines({kStart, kOpening, "Fatal error: Could not load system XML-Schema file: *"}, scope.m_log.Messages());
        EXPECT_EQ(bytes, ReadFile(file));

        // The saving variant must fail as well, before it touches the file.
        EXPECT_THROW(MigrateAllAndSave(), Korvane::SystemException);
        EXPECT_EQ(bytes, ReadFile(file));
        // The two entries are the saved configuration and the rule set, so the failed run has left
        // no backup or temporary file behind.
        EXPECT_EQ(2u, std::distance(boost::filesystem::directory_iterator(scope.ConfigurationFolder()),
                                    boost::filesystem::directory_iterator()));
    }
}

TEST(CurrentRuleSetMigrationTest, MissingRuleSetSchemaConvertsNothing)
{
    if (IsInProgramCopy())
        GTEST_SKIP();
    std::string output;
    // Names the one schema the copy receives. Adding RuleSet.xsd here would defeat the inner test.
    EXPECT_EQ(0, RunInProgramCopy("CurrentRuleSetMigrationTest.MissingSchemaInsideCopy", {"ServiceConfiguration.xsd"},
                                  output))
        << output;
}

} // namespace
