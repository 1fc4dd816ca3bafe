/*
 * Checks ServiceConfiguration on its own: creating the default, loading from disk, taking over a
 * parsed document, changing values, and saving. Loading and creating both validate against the
 * schema beside the program and report failure by exception, while Save returns false for a file
 * it cannot write and throws when the folder cannot be made. Most cases write a file, build the
 * object and compare getters, bytes or log lines. The case without a schema runs in a copy of the
 * program, because the schema is looked up beside the executable.
 */
#include "LegacyTestSupport.h"
#include "ProgramCopy.h"

#include <Korvane/Legacy/Exports.h>
#include <Korvane/Legacy/ServiceConfiguration.h>
#include "foundation/xml/Xml.h"

#include <boost/algorithm/string/replace.hpp>
#include <boost/filesystem.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>

using namespace KorvaneTest;

namespace {

std::string Text(const Korvane::WideString& text)
{
    return Utf8(text.GetCStr());
}

// The exact bytes expected from saving the default, including indentation and the final line end.
// The folder must end in a slash and contain no characters that XML escapes, because it is
// inserted as it is.
std::string DefaultFile(const std::string& folder)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<Configuration Version=\"1.2\">\n"
           "  <Rules>" + folder + "RuleSet.xml</Rules>\n"
           "  <Log Level=\"information\" MaxSize=\"1048576\">" + folder + "Service.log</Log>\n"
           "  <ServerState>stopped</ServerState>\n"
           "  <CertificatesStorage>" + folder + "CertificatesStorage</CertificatesStorage>\n"
           "</Configuration>\n";
}

// The class of what `action` throws, or "nothing".
std::string ThrownClass(const std::function<void()>& action)
{
    try {
        // Only ConfigurationException and classes derived from it are caught; anything else leaves
        // the function and fails the test that called it.
        action();
    } catch (const ServiceConfiguration::ConfigurationException& error) {
        EXPECT_STREQ("Service configuration exception.", error.what());
        // The reference is to the base class, but typeid gives the class really thrown. The name
        // differs between compilers, so it is compared only with names taken the same way, as in
        // the two constants below.
        return typeid(error).name();
    }
    return "nothing";
}

const std::string kNotFound = typeid(ServiceConfiguration::ConfigurationNotFoundException).name();
const std::string kInvalid = typeid(ServiceConfiguration::ConfigurationHasInvalidFormatException).name();

TEST_F(LegacyTest, DefaultConfigurationIsWrittenInOrderAndPrivately)
{
    const std::unique_ptr<ServiceConfiguration> configuration = ServiceConfiguration::CreateDefault();
    // A default configuration counts as changed because no file holds it yet. Save does not reset
    // the flag, as the check after it shows; only an object loaded from the file starts unchanged.
    EXPECT_TRUE(configuration->IsChanged());
    const std::string folder = ConfigurationFolder();
    EXPECT_EQ(folder + "RuleSet.xml", Text(configuration->GetRuleSetPath()));
    EXPECT_EQ(folder + "Service.log", Text(configuration->GetLogPath()));
    EXPECT_EQ("information", Text(configuration->GetLogLevel()));
    EXPECT_EQ("1048576", Text(configuration->GetLogMaxSize()));
    EXPECT_EQ("stopped", Text(configuration->GetServerState()));
    EXPECT_EQ(folder + "CertificatesStorage", Text(configuration->GetCertificatesStoragePath()));

    // CreateDefault must not touch the disk. It is Save that makes the folder, with 0700, and the
    // file, with 0600.
    ASSERT_FALSE(boost::filesystem::exists(folder));
    ASSERT_TRUE(configuration->Save());
    EXPECT_TRUE(configuration->IsChanged());
    EXPECT_EQ(DefaultFile(folder), ReadFile(ConfigurationFile()));
    EXPECT_EQ(0600u, ModeOf(ConfigurationFile()));
    EXPECT_EQ(0700u, ModeOf(folder));
    EXPECT_EQ(0, RunXmllint("ServiceConfiguration.xsd", ConfigurationFile()));

    // The constructor without arguments reads the file just written, so this covers the way back
    // from disk.
    const ServiceConfiguration loaded;
    EXPECT_FALSE(loaded.IsChanged());
    EXPECT_EQ(folder + "RuleSet.xml", Text(loaded.GetRuleSetPath()));
    ExpectLines({}, m_log.Messages());
}

TEST_F(LegacyTest, GettersReadTheFile)
{
    WriteBytes(ConfigurationFile(), ReadFile(FixturePath("config-1.2.xml")));
    const ServiceConfiguration configuration;
    EXPECT_FALSE(configuration.IsChanged());
    EXPECT_EQ("/srv/korvane/RuleSet.xml", Text(configuration.GetRuleSetPath()));
    EXPECT_EQ("/var/log/korvane/Service.log", Text(configuration.GetLogPath()));
    EXPECT_EQ("debug", Text(configuration.GetLogLevel()));
    EXPECT_EQ("2048", Text(configuration.GetLogMaxSize()));
    EXPECT_EQ("started", Text(configuration.GetServerState()));
    EXPECT_EQ("/srv/korvane/Certificates", Text(configuration.GetCertificatesStoragePath()));
}

TEST_F(LegacyTest, SettersChangeOnlyTheirValue)
{
    WriteBytes(ConfigurationFile(), ReadFile(FixturePath("config-1.2.xml")));
    ServiceConfiguration configuration;
    configuration.SetLogLevel(L"warning");
    // Markup characters in a value must come back unchanged, which only works if they are escaped
    // on writing. The schema does not limit this text, so the odd state still loads.
    configuration.SetServerState(L"stopped & <kept>");
    EXPECT_TRUE(configuration.IsChanged());
    ASSERT_TRUE(configuration.Save());
    // A new object is used so that the values come from the file and not from the memory of the
    // one that was changed.
    const ServiceConfiguration saved;
    EXPECT_EQ("warning", Text(saved.GetLogLevel()));
    EXPECT_EQ("stopped & <kept>", Text(saved.GetServerState()));
    EXPECT_EQ("2048", Text(saved.GetLogMaxSize()));
    EXPECT_EQ("/srv/korvane/RuleSet.xml", Text(saved.GetRuleSetPath()));
    EXPECT_EQ("/var/log/korvane/Service.log", Text(saved.GetLogPath()));
}

// A missing file has its own exception class and leaves no log line, so a caller can treat it as a
// normal first start. Content that is present but unusable gives the other class and one error
// line. The version 1.1 row has every element and attribute of a current file, so the version
// alone causes the refusal.
TEST(ServiceConfigurationTest, LoadingFailures)
{
    struct Row
    {
        const char* name;
        const char* content; // null: no file
        std::string thrown;
        std::vector<std::string> lines;
    } rows[] = {
        {"missing file", nullptr, kNotFound, {}},
        {"empty file", "", kInvalid,
         {"Error: Could not parse XML-file with service configuration, file has invalid format, empty or access is "
          "denied (\"Failed to parse XML-file *"}},
        {"not XML", "Rules=C:\\rules.xml", kInvalid, {"Error: Could not parse XML-file with service configuration*"}},
        {"version 1.1", "<Configuration Version=\"1.1\"><Rules>a</Rules><Log Level=\"a\" MaxSize=\"1\">b</Log>"
                        "<ServerState>c</ServerState><CertificatesStorage>d</CertificatesStorage></Configuration>",
         kInvalid,
         {"Error: Passed XML-string has invalid format and can not be loaded as service configuration (\"*"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LegacyScope scope;
        if (row.content != nullptr)
            WriteBytes(scope.ConfigurationFile(), row.content);
        // The object is built inside the lambda, so that the exception from its constructor is
        // thrown within the try block of ThrownClass.
        EXPECT_EQ(row.thrown, ThrownClass([] { ServiceConfiguration configuration; }));
        ExpectLines(row.lines, scope.m_log.Messages());
    }
}

TEST_F(LegacyTest, ADocumentIsTakenOnlyWhenItValidates)
{
    const boost::shared_ptr<Korvane::Helpers::Xml::Document> document =
        Korvane::Helpers::Xml::Document::LoadFromFile(FixturePath("config-1.2.xml"));
    const ServiceConfiguration configuration(document);
    // The same content loaded from the configuration file would be unchanged. A document handed
    // over from outside counts as changed, because it is not what the configuration file holds.
    EXPECT_TRUE(configuration.IsChanged());
    EXPECT_EQ("started", Text(configuration.GetServerState()));

    const boost::shared_ptr<Korvane::Helpers::Xml::Document> old =
        Korvane::Helpers::Xml::Document::LoadFromFile(FixturePath("config-1.0.xml"));
    // The constructor only validates and does not convert; an old version has to go through the
    // migration first.
    EXPECT_EQ(kInvalid, ThrownClass([&] { ServiceConfiguration taken(old); }));
    ExpectLines({"Error: Passed XML-string has invalid format and can not be loaded as service configuration "
                 "(\"Element 'Configuration', attribute 'Version': The value '1.0' does not match the fixed value "
                 "constraint '1.2'.*"},
                m_log.Messages());
}

TEST(ServiceConfigurationTest, SpecialCharactersInTheFolderRoundTrip)
{
    TempFolder temp;
    // The bytes c3 bc are "ü" in UTF-8. The hexadecimal escape ends there because "l" is not a
    // hexadecimal digit; a letter from a to f in that place would be read as part of it.
    const std::string data = temp.Child("R&D <M\xc3\xbcller>");
    ScopedEnvironment variable("KORVANE_COMMON_DATA_DIR", data.c_str());
    ASSERT_TRUE(ServiceConfiguration::CreateDefault()->Save());
    const std::string file = data + "/Korvane/ServiceConfiguration.xml";
    const std::string bytes = ReadFile(file);
    // Looks at the raw bytes: &, < and > are escaped, while the "ü" stays as plain UTF-8. Reading
    // the path back through the getter then has to undo the escaping.
    EXPECT_NE(std::string::npos, bytes.find("R&amp;D &lt;M\xc3\xbcller&gt;/Korvane/RuleSet.xml")) << bytes;
    EXPECT_EQ(data + "/Korvane/RuleSet.xml", Text(ServiceConfiguration().GetRuleSetPath()));
    EXPECT_EQ(0, RunXmllint("ServiceConfiguration.xsd", file));
}

TEST_F(LegacyTest, FailedSaveLeavesTheOldFile)
{
    const std::string old = ReadFile(FixturePath("config-1.2.xml"));
    WriteBytes(ConfigurationFile(), old);
    // The temporary file cannot be made: even root cannot open a folder for writing.
    boost::filesystem::create_directory(ConfigurationFile() + ".part");
    EXPECT_FALSE(ServiceConfiguration::CreateDefault()->Save());
    EXPECT_EQ(old, ReadFile(ConfigurationFile()));

    // Second obstacle: the temporary name is free again, but a folder stands at the final name and
    // a file cannot replace it. Save has to return false here too and leave the folder alone.
    boost::filesystem::remove_all(ConfigurationFolder());
    boost::filesystem::create_directories(ConfigurationFile());
    EXPECT_FALSE(ServiceConfiguration::CreateDefault()->Save());
    EXPECT_TRUE(boost::filesystem::is_directory(ConfigurationFile()));
}

TEST_F(LegacyTest, SaveReportsAFolderItCannotCreate)
{
    // The last character, a slash, is cut off so that the file gets the name of the folder:
    // "/d/Korvane/" becomes "/d/Korvane". Creating the folder then fails with "not a directory".
    WriteBytes(ConfigurationFolder().substr(0, ConfigurationFolder().size() - 1), "a file where the folder belongs");
    try {
        // Here Save throws instead of returning false, so a direct caller needs to be ready for
        // both. The line after it is reached only if nothing was thrown.
        ServiceConfiguration::CreateDefault()->Save();
        ADD_FAILURE() << "no exception";
    } catch (const boost::filesystem::filesystem_error& error) {
        EXPECT_EQ(boost::system::errc::not_a_directory, error.code().value()) << error.what();
    }
}

// Only version "1.2", with the four elements in order, passes the schema.
TEST_F(LegacyTest, SchemaAcceptsOnlyTheCurrentVersion)
{
    const std::string current = DefaultFile("/x/");
    // Each row makes one change to the valid document. If a search text no longer matched, the
    // copy would stay valid, and the rows expecting 1 would fail and not pass unnoticed. The row
    // "order" takes the Rules element out altogether. The last row shows that the level may be any
    // text, as long as & is written as an entity.
    struct Row
    {
        const char* name;
        std::string document;
        int status;
    } rows[] = {
        {"current", current, 0},
        {"1.1", boost::replace_first_copy(current, "Version=\"1.2\"", "Version=\"1.1\""), 1},
        {"2.0", boost::replace_first_copy(current, "Version=\"1.2\"", "Version=\"2.0\""), 1},
        {"no version", boost::replace_first_copy(current, " Version=\"1.2\"", ""), 1},
        {"no MaxSize", boost::replace_first_copy(current, " MaxSize=\"1048576\"", ""), 1},
        {"order", boost::replace_first_copy(current, "<Rules>/x/RuleSet.xml</Rules>\n", "") + "", 1},
        {"free texts", boost::replace_first_copy(current, "information", "C:\\ &amp; anything"), 0},
    };
    for (const Row& row : rows) {
        const std::string file = m_folder.Child(std::string(row.name) + ".xml");
        WriteBytes(file, row.document);
        // Any exit code other than 0 is reduced to 1, so the test does not depend on which code
        // xmllint uses for which failure.
        EXPECT_EQ(row.status, RunXmllint("ServiceConfiguration.xsd", file) == 0 ? 0 : 1) << row.name;
    }
}

// Run by the test below in a copy of this program that has no schema beside it.
TEST(ServiceConfigurationTest, MissingSchemaInsideCopy)
{
    if (!IsInProgramCopy())
        GTEST_SKIP() << "runs only in a copy of the program";
    LegacyScope scope;
    WriteBytes(scope.ConfigurationFile(), ReadFile(FixturePath("config-1.2.xml")));
    // The file is valid, yet without a schema nothing can be confirmed, so it is refused in the
    // same way as a malformed one. The default configuration on the next line goes through the
    // same validation and fails too.
    EXPECT_EQ(kInvalid, ThrownClass([] { ServiceConfiguration configuration; }));
    EXPECT_EQ(kInvalid, ThrownClass([] { ServiceConfiguration::CreateDefault(); }));
    // With the file gone, the migration takes the path that creates the default. That fails as
    // well, and since there is nothing left to fall back on, the exception reaches the caller.
    boost::filesystem::remove(scope.ConfigurationFile());
    EXPECT_EQ(kInvalid, ThrownClass([] { MigrateCurrentServiceConfiguration(); }));
    const std::string schemaLine = "Error: Could not load system XML-Schema file for service configuration: "
                                   "\"Could not load schema document: *";
    // The schema line comes three times, once for each of the three attempts above; the last one
    // follows the messages of the migration that led to it.
    ExpectLines({schemaLine, schemaLine, "Information: Starting service migration...",
                 "Information: Opening current configuration file...",
                 "Information: File not found, creating default configuration...", schemaLine},
                scope.m_log.Messages());
}

TEST(ServiceConfigurationTest, MissingSchemaFailsEveryDocument)
{
    if (IsInProgramCopy())
        GTEST_SKIP();
    std::string output;
    // The empty list means that no schema is placed beside the copy, which is the condition the
    // inner test needs.
    EXPECT_EQ(0, RunInProgramCopy("ServiceConfigurationTest.MissingSchemaInsideCopy", {}, output)) << output;
}

} // namespace
