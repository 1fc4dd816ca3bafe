/*
 * Feeds configuration files of several versions and shapes to MigrateCurrentServiceConfiguration
 * and checks the values, the changed flag and the exact log lines that come out. The migration
 * only returns an object; nothing reaches the disk until Save is called, and the table checks both
 * halves. A second pair of tests covers a converted document that the schema refuses, which needs
 * a changed schema and therefore runs in a copy of the program. The helpers at the top build the
 * expected log lines, so a new wording has to be changed only there.
 */
#include "LegacyTestSupport.h"
#include "ProgramCopy.h"

#include <Korvane/Legacy/Exports.h>
#include <Korvane/Platform/Paths.h>

#include <boost/algorithm/string/replace.hpp>
#include <boost/filesystem.hpp>

#include <gtest/gtest.h>

using namespace KorvaneTest;

namespace {

// A marker and not a real value: the table replaces it with the default of the field in question,
// which for paths depends on the folder of the current pass.
const char* const kDefault = "(default)";

// The rows fill this by position, so the order of the members must stay as it is. They are all
// strings, and a swap would compile without a word.
struct Values
{
    std::string rules, log, level, maxSize, state, storage;
};

std::string Text(const Korvane::WideString& text)
{
    return Utf8(text.GetCStr());
}

std::string Import(const std::string& what)
{
    return "Information: Legacy version supports (service configuration migration): Importing \"" + what + "\"...";
}

std::string Replaced(const std::string& element, const std::string& from, const std::string& to)
{
    return "Warning: Legacy version supports (service configuration migration): \"" + element + "\" path \"" + from +
           "\" replaced by \"" + to + "\".";
}

const std::string kStart = "Information: Starting service migration...";
const std::string kOpening = "Information: Opening current configuration file...";
const std::string kFinished = "Information: Service migration finished.";
// The asterisk leaves the rest of the line open, because what follows is detail about the failure
// that differs from file to file.
const std::string kParseError = "Error: Could not parse XML-file with service configuration*";
const std::string kValidationError =
    "Error: Passed XML-string has invalid format and can not be loaded as service configuration*";

// Each file is written like files from Windows: pretty-printed, CRLF, a comment between elements. In the
// values, "F/" stands for the configuration folder and kDefault for the default value.
TEST(ServiceConfigurationMigrationTest, FixtureTable)
{
    // Among the rows, an absolute Unix path is kept, while other paths move into the configuration
    // folder under their last component: "logs/Korvane.log" becomes "F/Korvane.log". Where no
    // usable name is left, as in "\\fileserver\share\korvane\" or "\\fileserver\share\..", the
    // default file name is taken. Elements missing from an old file get their defaults and no
    // "Importing" line.
    struct Row
    {
        const char* fixture; // "" for no file, "-" for an empty file
        Values values;
        // False only for the file that is already current; a converted or default configuration
        // has to report that it differs from what is on disk.
        bool isChanged;
        std::vector<std::string> lines;
    } rows[] = {
        {"config-1.2.xml",
         {"/srv/korvane/RuleSet.xml", "/var/log/korvane/Service.log", "debug", "2048", "started",
          "/srv/korvane/Certificates"},
         false,
         {kStart, kOpening, "Information: Migration is not required, migration stopped."}},
        {"",
         {kDefault, kDefault, kDefault, kDefault, kDefault, kDefault},
         true,
         {kStart, kOpening, "Information: File not found, creating default configuration...",
          "Information: Migration stopped."}},
        {"-",
         {kDefault, kDefault, kDefault, kDefault, kDefault, kDefault},
         true,
         {kStart, kOpening, kParseError,
          "Warning: File has invalid format, stopping migration and creating default configuration...",
          "Information: Migration stopped."}},
        {"config-not-xml.txt",
         {kDefault, kDefault, kDefault, kDefault, kDefault, kDefault},
         true,
         {kStart, kOpening, kParseError,
          "Warning: File has invalid format, stopping migration and creating default configuration...",
          "Information: Migration stopped."}},
        {"config-1.0.xml",
         {"/srv/old/Rules.xml", "/srv/old/Service.log", "warning", "4096", kDefault, kDefault},
         true,
         {kStart, kOpening, kValidationError, Import("Rules"), Import("Log"), Import("Log/Level"),
          Import("Log/MaxSize"), kFinished}},
        {"config-1.1-without-log.xml",
         {"/srv/old/Rules.xml", kDefault, kDefault, kDefault, "started", kDefault},
         true,
         {kStart, kOpening, kValidationError, Import("Rules"), Import("ServerState"), kFinished}},
        {"config-1.0-windows-paths.xml",
         {"F/MyRules.xml", "F/Korvane.log", "error", "1024", kDefault, kDefault},
         true,
         {kStart, kOpening, kValidationError, Import("Rules"),
          Replaced("Rules", "C:\\Documents and Settings\\All Users\\Application Data\\Korvane\\MyRules.xml",
                   "F/MyRules.xml"),
          Import("Log"), Replaced("Log", "logs/Korvane.log", "F/Korvane.log"), Import("Log/Level"),
          Import("Log/MaxSize"), kFinished}},
        {"config-1.1-unc-paths.xml",
         {"F/RuleSet.xml", "F/Service.log", kDefault, kDefault, "started", kDefault},
         true,
         {kStart, kOpening, kValidationError, Import("Rules"),
          Replaced("Rules", "\\\\fileserver\\share\\korvane\\", "F/RuleSet.xml"), Import("Log"),
          Replaced("Log", "\\\\fileserver\\share\\..", "F/Service.log"), Import("ServerState"), kFinished}},
        {"config-1.1-ampersand.xml",
         {"/srv/R&D/Rules.xml", kDefault, kDefault, kDefault, "stopped", kDefault},
         true,
         {kStart, kOpening, kValidationError, Import("Rules"), Import("ServerState"), kFinished}},
    };
    const std::vector<std::string> unknownLines = {kStart, kOpening, kValidationError,
                                                   "Warning: Unknown version, migration failed...", kFinished};
    std::vector<Row> all(std::begin(rows), std::end(rows));
    // These four fail validation and are then not recognised as a version that can be converted,
    // so they share one row shape: default values, marked as changed. Their log ends with
    // "finished", while a missing or unreadable file ends with "stopped".
    for (const char* unknown :
         {"config-1.2-not-matching.xml", "config-2.0.xml", "config-without-version.xml", "config-settings-root.xml"})
        all.push_back({unknown, {kDefault, kDefault, kDefault, kDefault, kDefault, kDefault}, true, unknownLines});

    for (const Row& row : all) {
        SCOPED_TRACE(row.fixture);
        LegacyScope scope;
        const std::string folder = scope.ConfigurationFolder();
        // Stays empty both for no file and for the empty file; the check after the migration uses
        // that to decide whether there are bytes to compare.
        std::string old;
        if (std::string(row.fixture) == "-")
            WriteBytes(scope.ConfigurationFile(), "");
        else if (*row.fixture != '\0')
            WriteBytes(scope.ConfigurationFile(), old = ReadFile(FixturePath(row.fixture)));

        const boost::shared_ptr<ServiceConfiguration> configuration = MigrateCurrentServiceConfiguration();
        ASSERT_TRUE(configuration);
        EXPECT_EQ(row.isChanged, configuration->IsChanged());
        // Turns a table value into the real one. With the folder "/d/Korvane/", "F/MyRules.xml"
        // becomes "/d/Korvane/MyRules.xml": the two characters "F/" go and the folder brings its
        // own slash. Other values pass through unchanged.
        auto expected = [&](const std::string& value, const std::string& byDefault) {
            if (value == kDefault)
                return byDefault;
            return value.compare(0, 2, "F/") == 0 ? folder + value.substr(2) : value;
        };
        EXPECT_EQ(expected(row.values.rules, folder + "RuleSet.xml"), Text(configuration->GetRuleSetPath()));
        EXPECT_EQ(expected(row.values.log, folder + "Service.log"), Text(configuration->GetLogPath()));
        EXPECT_EQ(expected(row.values.level, "information"), Text(configuration->GetLogLevel()));
        EXPECT_EQ(expected(row.values.maxSize, "1048576"), Text(configuration->GetLogMaxSize()));
        EXPECT_EQ(expected(row.values.state, "stopped"), Text(configuration->GetServerState()));
        EXPECT_EQ(expected(row.values.storage, folder + "CertificatesStorage"),
                  Text(configuration->GetCertificatesStoragePath()));
        std::vector<std::string> lines;
        // The opening quote is part of the search text, so only a path that starts with "F/"
        // inside a message is replaced, and not an "F/" in the middle of another path.
        for (const std::string& line : row.lines)
            lines.push_back(boost::replace_all_copy(line, "\"F/", "\"" + folder));
        ExpectLines(lines, scope.m_log.Messages());

        // Nothing is written; what would be written passes the schema.
        if (*row.fixture == '\0') {
            EXPECT_FALSE(boost::filesystem::exists(scope.ConfigurationFile()));
        } else if (!old.empty()) {
            EXPECT_EQ(old, ReadFile(scope.ConfigurationFile()));
        }
        // The input is removed first, so that the file checked against the schema is certainly the
        // one Save wrote. For the row without a file, remove simply returns false. The log was
        // compared earlier, so lines from Save would not disturb it.
        boost::filesystem::remove(scope.ConfigurationFile());
        ASSERT_TRUE(configuration->Save());
        EXPECT_EQ(0, RunXmllint("ServiceConfiguration.xsd", scope.ConfigurationFile()));
    }
}

} // namespace

namespace {

// Run by the test below in a copy of this program, whose schema it narrows to one level word: only
// such a schema can refuse a converted document.
TEST(ServiceConfigurationMigrationTest, RefusedConversionInsideCopy)
{
    // Outside a copy this test would overwrite the schema that the other tests use.
    if (!IsInProgramCopy())
        GTEST_SKIP() << "runs only in a copy of the program";
    const std::string schemaPath = Korvane::Platform::GetExecutableFolder() + "/ServiceConfiguration.xsd";
    std::string schema = ReadFile(schemaPath);
    // The text has to match the schema exactly, since replace_first changes nothing when it finds
    // no match. The level "loud" would then be accepted and the expectations below would fail.
    // "information" stays allowed because the default configuration uses it and must still
    // validate.
    boost::replace_first(schema, "<xs:attribute name=\"Level\" type=\"xs:string\" use=\"required\"/>",
                         "<xs:attribute name=\"Level\" use=\"required\"><xs:simpleType><xs:restriction "
                         "base=\"xs:string\"><xs:enumeration value=\"information\"/></xs:restriction></xs:simpleType>"
                         "</xs:attribute>");
    WriteBytes(schemaPath, schema);
    LegacyScope scope;
    // The version is convertible and the path is fine; only the level breaks the narrowed schema.
    // The path is lost all the same, as the checks below show: a refused conversion is dropped as
    // a whole and not repaired value by value.
    WriteBytes(scope.ConfigurationFile(), "<Configuration Version=\"1.0\"><Log Level=\"loud\">/srv/a.log</Log>"
                                         "</Configuration>");
    const boost::shared_ptr<ServiceConfiguration> configuration = MigrateCurrentServiceConfiguration();
    EXPECT_TRUE(configuration->IsChanged());
    EXPECT_EQ("information", Utf8(configuration->GetLogLevel().GetCStr()));
    EXPECT_EQ(scope.ConfigurationFolder() + "Service.log", Utf8(configuration->GetLogPath().GetCStr()));
    // The validation error appears twice: first for the version 1.0 file as read, then for the
    // document converted from it.
    ExpectLines({kStart, kOpening, kValidationError, Import("Log"), Import("Log/Level"), kValidationError,
                 "Warning: Migration failed, creating default configuration...", kFinished},
                scope.m_log.Messages());
}

TEST(ServiceConfigurationMigrationTest, ARefusedConversionGivesTheDefault)
{
    // Keeps the copy from starting a further copy of itself.
    if (IsInProgramCopy())
        GTEST_SKIP();
    std::string output;
    EXPECT_EQ(0, RunInProgramCopy("ServiceConfigurationMigrationTest.RefusedConversionInsideCopy",
                                  {"ServiceConfiguration.xsd"}, output))
        << output;
}

} // namespace
