/*
 * Tests the exported MigrateRuleSet function, which takes rule-set text and fills a rule set,
 * without configuration or files of its own. BoundMigration loads the library and calls the
 * function through a pointer, and the tests compare the described rules and the captured log with
 * tables. They cover the earlier formats, texts that cannot be used and random damage. Converted
 * rules are also written out again and checked against the current schema.
 */
#include "LegacyTestSupport.h"
#include "RuleSetDescription.h"

#include <Korvane/Dll.h>
#include <Korvane/Legacy/Exports.h>
#include <Korvane/Log.h>
#include <Korvane/Platform/Paths.h>
#include <Korvane/Platform/TextCodec.h>

#include <gtest/gtest.h>

#include <random>

using namespace KorvaneTest;

namespace {

// Bound from the library file by name, as the restore binds it.
class BoundMigration
{
public:
    // m_library is declared before m_function, so the library is loaded when the lookup runs, and
    // it stays loaded as long as the pointer is kept. The cast is unchecked:
    // MigrateRuleSetFunction has to match the exported signature.
    BoundMigration()
        : m_library(Korvane::Platform::GetExecutableFolder() + "/libKorLegacy.so"),
          m_function(reinterpret_cast<MigrateRuleSetFunction>(m_library.GetFunction("MigrateRuleSet")))
    {
    }

    // Starts from a non-empty output: the conversion must replace it in every case.
    Korvane::RuleSet operator()(const std::wstring& xml) const
    {
        Korvane::RuleSet output;
        output.Append(Korvane::TunnelRule(Korvane::WideString(L"left-over")));
        // Passed as a plain pointer, so a zero character inside the text ends it early.
        m_function(Korvane::WideString(xml.c_str()), output);
        return output;
    }

private:
    Korvane::Helpers::Dll m_library;
    MigrateRuleSetFunction m_function;
};

// The function under test takes decoded text rather than a path, so the bytes are decoded here
// first.
std::wstring Fixture(const std::string& name)
{
    return Korvane::Platform::DecodeXmlFileText(ReadFile(FixturePath(name)));
}

// Ends inside an open quotation; a row completes it, as with 70000" to "65535".
const std::string kTruncated = "Warning: Legacy version supports (rules migration): Network port value truncated from \"";

TEST(RuleSetMigrationTest, EveryEarlierFormatConverts)
{
    // The expected lines also pin what is lost or mapped on the way. In the 1.0 file, port 70000
    // becomes 65535 with a warning, and rules 10-3 and 10-4 are dropped with an error each while
    // 10-5 after them still converts. In the 1.2 file, the rule named 'Fatal' ends up with the
    // treatment "error".
    struct Row
    {
        const char* fixture;
        std::vector<std::string> rules;
        std::vector<std::string> lines;
    } rows[] = {
        {"rules-1.0.xml",
         {"T 10-1 'FTP' on error filters[DestinationsSorter/Ping] in[10-1a tcp://*:21 accepts "
          "pre(Tunnel/Ftp/Passive=one, Tunnel/Ftp/Active=) post(Forwarder/Ftp/Active=two)] "
          "out[10-1b tcp://ftp.example:2121 -; 10-1c tcp://10.0.0.5:65535 -]",
          "T 10-2 'Port edges' on error filters[] in[10-2a tcp://host_1.example:65535 accepts] "
          "out[10-2b tcp://10.0.0.5:65535 -]",
          "T 10-5 'Kept' on error filters[] in[10-5a tcp://*:8080 accepts] out[10-5b tcp://127.0.0.1:80 -]"},
         {kTruncated + "70000\" to \"65535\".", kTruncated + "99999999999999999999\" to \"65535\".",
          "Error: Legacy version supports (rules migration): rule with UUID \"10-3\" could not be migratedwith error "
          "\"The address \"bad\" is not a host name or \"*\", a colon and a port.\".",
          "Error: Legacy version supports (rules migration): rule with UUID \"10-4\" could not be migratedwith error "
          "\"The address \"h?adapter=all&x:80\" is not a host name or \"*\", a colon and a port.\"."}},
        {"rules-1.1.xml",
         {"T 11-1 'UDP' on error filters[] in[11-1a UDP://*:53 -; 11-1b tcp://*:53 accepts] "
          "out[11-1c tcp://10.0.0.1:53 -]",
          "T 11-2 'FTP' on error filters[DestinationsSorter/Ping] in[11-2a tcp://*:21 accepts "
          "pre(Tunnel/Ftp/Active=x, TrafficLogger/File=/tmp/dump) post(Tunnel/Ftp/Passive=y)] "
          "out[11-2b tcp://ftp.example:21 -]"},
         {}},
        {"rules-1.2.xml",
         {"T 12-1 'Off' off warning filters[] in[12-1a Udp://*:514 - pre(Tunnel/Ftp/Active=)] "
          "out[12-1b udp://10.0.0.2:514 -]",
          "T 12-2 'Info' on information filters[] in[] out[]", "T 12-3 'Fatal' off error filters[] in[] out[]"},
         {}},
        {"rules-1.3.xml",
         {"T 13-1 'Addresses' on error filters[] in[13-1a tcp://*:80 accepts pre(Forwarder/Ftp/Active=kept) "
          "post(TrafficLogger/File=after); 13-1b udp://*:81 -; 13-1c serial://COM1|serial://COM2 reader; "
          "13-1d pipe://r|pipe://w writer; 13-1e pipe://r|pipe://w -; 13-1f pipe://a|pipe://b writer] "
          "out[13-1g tcp://h:80 -; 13-1h pipe://c|pipe://d -]"},
         {}},
        {"rules-2.0.xml",
         {"S 20-3 'Mapping' on warning [20-3a Upnpc 'TCP 8080 8080']",
          "T 20-1 'Accepting' on warning filters[DestinationsSorter/Ping] in[20-1a udp://*:53 accepts "
          "pre(Forwarder/Ftp/Passive=kept); 20-1b UDP://*:54 accepts; 20-1c tcp://*:80 -; "
          "20-1d udp://*:5000|tcp://h:1 reader; 20-1e tcp://*:1|tcp://h:2 writer] out[20-1f udp://h:53 -]",
          "T 20-2 'Filters only' off information filters[DestinationsSorter/Ping] in[] out[]"},
         {}},
    };
    const BoundMigration migrate;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fixture);
        // A new scope per row gives each conversion an empty log, so lines of one fixture cannot
        // satisfy or break the next.
        LegacyScope scope;
        const Korvane::RuleSet rules = migrate(Fixture(row.fixture));
        EXPECT_EQ(row.rules, DescribeRuleSet(rules));
        ExpectLines(row.lines, scope.m_log.Messages());

        // What the core writes of it is current rule-set XML.
        Korvane::BasicString<unsigned char> xml;
        // Goes through the core's own writer, so a converted rule that looks right in memory but
        // cannot be stored as valid XML still fails the test.
        rules.GetXml(xml);
        const std::string file = scope.m_folder.Child("migrated.xml");
        WriteBytes(file, reinterpret_cast<const char*>(xml.GetCStr()));
        EXPECT_EQ(0, RunXmllint("RuleSet.xsd", file));
    }
}

TEST(RuleSetMigrationTest, WarningsOffFormatNothing)
{
    LegacyScope scope;
    // Set after the scope is built, so that it applies to the log while the capture is active.
    Korvane::GetLog().SetLevelRegistrationState(Korvane::LEVEL_WARN, false);
    const Korvane::RuleSet rules = BoundMigration()(Fixture("rules-1.0.xml"));
    // These are the rules 10-1, 10-2 and 10-5 of the table above: silencing the warnings must not
    // change what is converted.
    EXPECT_EQ(3u, rules.GetSize());
    // Other levels may still appear, such as the errors for the two dropped rules, so only lines
    // that begin with "Warning" fail.
    for (const std::string& line : scope.m_log.Messages())
        EXPECT_NE(0u, line.find("Warning")) << line;
}

TEST(RuleSetMigrationTest, UnusableTextsGiveNoRules)
{
    const std::string failed = "Warning: Migration failed...";
    const std::string unknown = "Warning: Unknown version, migration failed...";
    const std::string invalid = "Warning: File has invalid format, migration stopped.";
    // Three kinds of failure are told apart. Text that is not one well-formed document has an
    // invalid format, which includes a second root and the character U+0001, forbidden in XML 1.0.
    // A well-formed document with an unsupported root or version is unknown, and a known version
    // that lacks an attribute fails during conversion. Version 2.1 is unknown here because this
    // function converts earlier formats only.
    struct Row
    {
        const char* name;
        std::wstring text;
        std::vector<std::string> lines;
    } rows[] = {
        {"missing attribute", Fixture("rules-1.2-without-errors-treatment.xml"),
         {"Error: Legacy version supports: rules migration could not be completed with error \"Unknown "
          "XML-attribute.\".",
          failed}},
        {"current version", Fixture("rules-2.1.xml"), {unknown}},
        {"no version", Fixture("rules-without-version.xml"), {unknown}},
        {"collection 1.2", Fixture("rules-collection-1.2.xml"), {unknown}},
        {"root Foo", Fixture("rules-foo.xml"), {unknown}},
        {"empty", L"", {invalid}},
        {"not XML", L"Rules=C:\\rules.xml", {invalid}},
        {"two roots", L"<RuleSet Version=\"1.2\"/><RuleSet Version=\"1.2\"/>", {invalid}},
        {"control character", L"<RuleSet Version=\"2.0\"><TunnelRule Uuid=\"x\" Name=\"\" "
                                         L"ErrorsTreatment=\"error\" IsEnabled=\"true\"><F/><I><E Uuid=\"e\">"
                                         L"<CombinedAddress ResourceIdentifier=\"a\u0001b\" IsAcceptor=\"true\"/>"
                                         L"</E></I></TunnelRule></RuleSet>",
         {invalid}},
    };
    const BoundMigration migrate;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LegacyScope scope;
        // The output starts with a left-over rule, so a size of zero also proves that a failed
        // migration clears it.
        EXPECT_EQ(0u, migrate(row.text).GetSize());
        ExpectLines(row.lines, scope.m_log.Messages());
    }
}

TEST(RuleSetMigrationTest, GarbageNeverThrows)
{
    const BoundMigration migrate;
    // The fixed seed gives the same texts in each run, so a failure can be repeated.
    std::mt19937 random(21);
    for (int round = 0; round < 200; ++round) {
        // Even rounds damage a valid 2.0 document, odd rounds start from nothing.
        std::wstring text = round % 2 == 0 ? Fixture("rules-2.0.xml") : std::wstring();
        for (int i = 0; i < 40; ++i) {
            // Covers 0 to 0x10FFF, which takes in zero, control characters, surrogates and values
            // above 16 bits.
            const wchar_t character = static_cast<wchar_t>(random() % 0x11000);
            // Keeps the modulo below from dividing by zero. An odd round therefore appends once
            // and then overwrites that single character 39 times.
            if (text.empty())
                text += character;
            else
                text[random() % text.size()] = character;
        }
        // The resulting rules do not matter, since damaged text may still convert; the one demand
        // is that no exception crosses the library boundary.
        EXPECT_NO_THROW(migrate(text));
    }
}

} // namespace
