/*
 * Checks the XML form of rule sets in both directions: what the writer produces, what the reader
 * accepts, and which exception and message a refused text gives. Small helpers build documents
 * around a varying part, so a test shows only what matters to it. Reading has two stages with
 * separate errors, first parsing and then validation against the schema, and the tests tell them
 * apart. Some tests depend on surroundings: one changes the process-wide log and has to restore
 * it, and the missing schema is tested in a copy of the program.
 */
#include <Korvane/Exceptions.h>
#include <Korvane/Log.h>
#include <Korvane/RuleSet.h>

#include "ProgramCopy.h"
#include "TempFolder.h"
#include "foundation/xml/Xml.h"

#include <boost/filesystem.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace Korvane;

namespace {

// Copies into a std::wstring so that comparisons look at the characters and not at pointers, and
// so that the result outlives a temporary argument.
std::wstring Text(const WideString& text)
{
    return text.GetCStr();
}

std::wstring WriteXml(const RuleSet& set)
{
    WideString xml;
    set.GetXml(xml);
    return Text(xml);
}

// Names no encoding; the wide and the UTF-8 output both begin with this same text.
const std::wstring kHeader = L"<?xml version=\"1.0\"?>\n";

// Only the UUID and the children vary; the attributes are fixed to accepted values. Both arguments
// are inserted without escaping, so they must already be valid XML.
std::wstring TunnelRuleXml(const std::wstring& uuid, const std::wstring& inner)
{
    return L"<TunnelRule Name=\"n\" IsEnabled=\"true\" ErrorsTreatment=\"error\" Uuid=\"" + uuid + L"\">" + inner +
           L"</TunnelRule>";
}

// The default version is the one the schema accepts. Passing another is how the version refusals
// below are made.
std::wstring RuleSetXml(const std::wstring& inner, const std::wstring& version = L"2.1")
{
    return kHeader + L"<RuleSet Version=\"" + version + L"\">" + inner + L"</RuleSet>";
}

// The least content a tunnel rule may have: all three sets, in this order, each of them empty.
// RefusedDocuments shows that leaving one out or swapping two is an error.
const std::wstring kSimpleSets = L"<FilterSet/><InputSet/><DestinationSet/>";

TEST(RuleSetXmlTest, EmptyRuleSet)
{
    const std::wstring xml = WriteXml(RuleSet());
    // A set without rules becomes a self-closing root element followed by a newline, and the next
    // line reads that text back as zero rules.
    EXPECT_EQ(kHeader + L"<RuleSet Version=\"2.1\"/>\n", xml);
    EXPECT_EQ(0u, RuleSet(xml.c_str()).GetSize());

    BasicString<unsigned char> utf8;
    RuleSet().GetXml(utf8);
    EXPECT_STREQ("<?xml version=\"1.0\"?>\n<RuleSet Version=\"2.1\"/>\n", reinterpret_cast<const char*>(utf8.GetCStr()));
}

TEST(RuleSetXmlTest, FullRoundTrip)
{
    // Holds the characters XML must escape, both kinds of quotes, a space, and two characters
    // outside ASCII that take four and two bytes in UTF-8. It is used both in attributes and as
    // the text content of a service, since the two are escaped by different rules.
    const wchar_t* const special = L"<&\"'> \U0001F600 \u00e9";

    ServiceRule service(L"SERVICE-RULE");
    service.SetName(L"mapping");
    service.SetErrorsTreatment(Rule::ERRORS_TREATMENT_INFO);
    service.GetServices().Append(ServiceRule::Service{L"S1", L"Upnpc", special});
    service.GetServices().Append(ServiceRule::Service{L"S2", L"Upnpc", L""});

    TunnelRule tunnel(L"TUNNEL-RULE");
    tunnel.SetName(special);
    tunnel.Enable(false);
    tunnel.SetErrorsTreatment(Rule::ERRORS_TREATMENT_WARN);
    // Set to a value other than zero to show that the XML does not carry it; the rule read back
    // has 0.
    tunnel.SetAcceptedConnectionsLimit(3);
    tunnel.GetFilters().Append(L"DestinationsSorter/Ping");
    const WideString uuids[] = {L"I1", L"I2", L"I3", L"I4", L"I5", L"D1", L"D2"};
    RuleEndpoint combinedAcceptor(L"tcp://*:80?adapter=all", true, &uuids[0]);
    combinedAcceptor.GetPreListeners().Append(RuleEndpoint::ListenerInfo{L"TrafficLogger/File", special});
    combinedAcceptor.GetPreListeners().Append(RuleEndpoint::ListenerInfo{L"Tunnel/Ftp/Passive", L""});
    combinedAcceptor.GetPostListeners().Append(RuleEndpoint::ListenerInfo{L"Post", L"p"});
    // The inputs cover each form of address: combined with and without accepting, then split with
    // the reader, the writer or neither side accepting.
    tunnel.GetInputs().Append(combinedAcceptor);
    tunnel.GetInputs().Append(RuleEndpoint(L"pipe://local", false, &uuids[1]));
    tunnel.GetInputs().Append(RuleEndpoint(L"serial://r", L"serial://w", Endpoint::ACCEPTOR_READER, &uuids[2]));
    tunnel.GetInputs().Append(RuleEndpoint(L"tcp://a:1", L"tcp://b:2", Endpoint::ACCEPTOR_WRITER, &uuids[3]));
    tunnel.GetInputs().Append(RuleEndpoint(L"tcp://a:1", L"tcp://b:2", Endpoint::ACCEPTOR_NONE, &uuids[4]));
    // Both destinations are marked as accepting here, the first through true and the second
    // through ACCEPTOR_WRITER, so that the checks below can show the mark being dropped.
    tunnel.GetDestinations().Append(RuleEndpoint(L"tcp://h:1?proxy=http://u@p:3", true, &uuids[5]));
    tunnel.GetDestinations().Append(RuleEndpoint(L"tcp://r:1", L"tcp://w:2", Endpoint::ACCEPTOR_WRITER, &uuids[6]));

    RuleSet original;
    original.Append(service);
    original.Append(tunnel);
    // A rule left at its defaults. The test does not know its UUID, so it is later compared with
    // the original object rather than with a literal.
    original.Append(TunnelRule());
    const std::wstring xml = WriteXml(original);
    // The search starts behind the header, whose own newline stands directly before the root
    // element and would otherwise be found.
    EXPECT_EQ(std::wstring::npos, xml.find(L"\n<", kHeader.size())) << "no indentation expected";

    const RuleSet read(xml.c_str());
    // Sizes are asserted, not just expected, because the lines below index into the lists and must
    // not run when an element is missing.
    ASSERT_EQ(1u, read.GetServices().GetSize());
    ASSERT_EQ(2u, read.GetTunnels().GetSize());
    EXPECT_EQ(Text(original.GetTunnels()[1].GetUuid()), Text(read.GetTunnels()[1].GetUuid()));

    const ServiceRule& s = read.GetServices()[0];
    EXPECT_EQ(L"SERVICE-RULE", Text(s.GetUuid()));
    EXPECT_EQ(L"mapping", Text(s.GetName()));
    // The service rule was never enabled explicitly, so this also checks that the default state
    // survives the trip.
    EXPECT_TRUE(s.IsEnabled());
    EXPECT_EQ(Rule::ERRORS_TREATMENT_INFO, s.GetErrorsTreatment());
    ASSERT_EQ(2u, s.GetServices().GetSize());
    EXPECT_EQ(L"S1", Text(s.GetServices()[0].uuid));
    EXPECT_EQ(L"Upnpc", Text(s.GetServices()[0].name));
    EXPECT_EQ(special, Text(s.GetServices()[0].param));
    EXPECT_EQ(L"", Text(s.GetServices()[1].param));

    const TunnelRule& t = read.GetTunnels()[0];
    EXPECT_EQ(L"TUNNEL-RULE", Text(t.GetUuid()));
    EXPECT_EQ(special, Text(t.GetName()));
    EXPECT_FALSE(t.IsEnabled());
    EXPECT_EQ(Rule::ERRORS_TREATMENT_WARN, t.GetErrorsTreatment());
    EXPECT_EQ(0ul, t.GetAcceptedConnectionsLimit());
    ASSERT_EQ(1u, t.GetFilters().GetSize());
    EXPECT_EQ(L"DestinationsSorter/Ping", Text(t.GetFilters()[0]));

    ASSERT_EQ(5u, t.GetInputs().GetSize());
    const RuleEndpoint& first = t.GetInputs()[0];
    EXPECT_EQ(L"I1", Text(first.GetUuid()));
    EXPECT_EQ(L"tcp://*:80?adapter=all", Text(first.GetCombinedResourceIdentifier()));
    EXPECT_TRUE(first.IsCombinedAcceptor());
    ASSERT_EQ(2u, first.GetPreListeners().GetSize());
    EXPECT_EQ(L"TrafficLogger/File", Text(first.GetPreListeners()[0].name));
    EXPECT_EQ(special, Text(first.GetPreListeners()[0].param));
    EXPECT_EQ(L"Tunnel/Ftp/Passive", Text(first.GetPreListeners()[1].name));
    ASSERT_EQ(1u, first.GetPostListeners().GetSize());
    EXPECT_EQ(L"p", Text(first.GetPostListeners()[0].param));
    EXPECT_FALSE(t.GetInputs()[1].IsCombinedAcceptor());
    const Endpoint::Acceptor acceptors[] = {Endpoint::ACCEPTOR_READER, Endpoint::ACCEPTOR_WRITER,
                                            Endpoint::ACCEPTOR_NONE};
    // The split addresses are inputs 2 to 4. The index fits uuids directly, as uuids[2] is "I3",
    // but acceptors starts at 0, hence i - 2.
    for (uint32_t i = 2; i < 5; ++i) {
        const RuleEndpoint& split = t.GetInputs()[i];
        EXPECT_EQ(Text(uuids[i]), Text(split.GetUuid()));
        EXPECT_FALSE(split.IsCombined());
        EXPECT_EQ(acceptors[i - 2], split.GetReadWriteAcceptor());
    }
    EXPECT_EQ(L"serial://w", Text(t.GetInputs()[2].GetWriteResourceIdentifier()));

    ASSERT_EQ(2u, t.GetDestinations().GetSize());
    // Destinations never accept, whatever the model said.
    EXPECT_FALSE(t.GetDestinations()[0].IsCombinedAcceptor());
    EXPECT_EQ(L"tcp://h:1?proxy=http://u@p:3", Text(t.GetDestinations()[0].GetCombinedResourceIdentifier()));
    EXPECT_EQ(Endpoint::ACCEPTOR_NONE, t.GetDestinations()[1].GetReadWriteAcceptor());
    EXPECT_EQ(L"D2", Text(t.GetDestinations()[1].GetUuid()));

    // Writing what was read gives the same text.
    EXPECT_EQ(WriteXml(original), WriteXml(read));
}

TEST(RuleSetXmlTest, StaticWriterMatchesTheMember)
{
    RuleSet set;
    set.Append(TunnelRule());
    set.Append(ServiceRule());
    BasicString<unsigned char> fromLists;
    // Both calls write the same rule objects, so the UUIDs agree and the outputs can be compared
    // byte for byte.
    RuleSet::GetXml(set.GetServices(), set.GetTunnels(), fromLists);
    BasicString<unsigned char> fromSet;
    set.GetXml(fromSet);
    EXPECT_TRUE(fromLists == fromSet);
}

TEST(RuleSetXmlTest, ReaderTakesOnlyExactWords)
{
    // Built by hand because TunnelRuleXml fixes IsEnabled and ErrorsTreatment. The words here must
    // be read as their exact meanings; near misses such as "True" are refused in RefusedDocuments.
    const std::wstring xml = RuleSetXml(
        L"<TunnelRule Name=\"\" IsEnabled=\"false\" ErrorsTreatment=\"information\" Uuid=\"U\">"
        L"<FilterSet/><InputSet><Endpoint Uuid=\"E\"><CombinedAddress ResourceIdentifier=\"a://b\" "
        L"IsAcceptor=\"true\"/></Endpoint></InputSet><DestinationSet/></TunnelRule>",
        L"2.1");
    const RuleSet read(xml.c_str());
    EXPECT_FALSE(read.GetTunnels()[0].IsEnabled());
    EXPECT_EQ(Rule::ERRORS_TREATMENT_INFO, read.GetTunnels()[0].GetErrorsTreatment());
    EXPECT_TRUE(read.GetTunnels()[0].GetInputs()[0].IsCombinedAcceptor());
}

// One refused document. The flag selects the expected exception rather than judging the text: the
// "doctype" case is proper XML, yet it has false because the reader turns down a DOCTYPE with the
// parsing error.
struct FailureCase
{
    const char* name;
    std::wstring xml;
    bool isWellFormed;  // false: InvalidXmlException, true: XmlDoesNotMatchException
};

TEST(RuleSetXmlTest, RefusedDocuments)
{
    // The IsAcceptor attribute is required on the combined address of an input but not allowed on
    // that of a destination, which is where it stands here.
    const std::wstring inputOnly =
        L"<FilterSet/><InputSet/><DestinationSet><Endpoint Uuid=\"E\"><CombinedAddress ResourceIdentifier=\"a://b\" "
        L"IsAcceptor=\"true\"/></Endpoint></DestinationSet>";
    // From "version 9.9" onward each text parses and breaks a single rule of the schema, so a
    // refusal can be traced to that rule. Keep new cases that narrow, or another error may hide
    // the one meant.
    const FailureCase cases[] = {
        {"empty", L"", false},
        {"unterminated", L"<a", false},
        {"doctype", L"<!DOCTYPE RuleSet [<!ENTITY e \"x\">]><RuleSet Version=\"2.1\"/>", false},
        {"version 9.9", RuleSetXml(L"", L"9.9"), true},
        {"version 2.0", RuleSetXml(L"", L"2.0"), true},
        {"no version", kHeader + L"<RuleSet/>", true},
        {"other root", kHeader + L"<Rules Version=\"2.1\"/>", true},
        {"IsEnabled True", RuleSetXml(L"<TunnelRule Name=\"n\" IsEnabled=\"True\" ErrorsTreatment=\"error\" Uuid=\"U\">" +
                                      kSimpleSets + L"</TunnelRule>"),
         true},
        {"unknown treatment", RuleSetXml(L"<TunnelRule Name=\"n\" IsEnabled=\"true\" ErrorsTreatment=\"fatal\" "
                                         L"Uuid=\"U\">" +
                                         kSimpleSets + L"</TunnelRule>"),
         true},
        {"missing name", RuleSetXml(L"<TunnelRule IsEnabled=\"true\" ErrorsTreatment=\"error\" Uuid=\"U\">" +
                                    kSimpleSets + L"</TunnelRule>"),
         true},
        {"children out of order",
         RuleSetXml(TunnelRuleXml(L"U", L"<InputSet/><FilterSet/><DestinationSet/>")), true},
        {"missing destination set", RuleSetXml(TunnelRuleXml(L"U", L"<FilterSet/><InputSet/>")), true},
        {"service after tunnel",
         RuleSetXml(TunnelRuleXml(L"U", kSimpleSets) +
                    L"<ServiceRule Name=\"\" IsEnabled=\"true\" ErrorsTreatment=\"error\" Uuid=\"S\"/>"),
         true},
        {"accepting destination", RuleSetXml(TunnelRuleXml(L"U", inputOnly)), true},
        {"input without acceptor flag",
         RuleSetXml(TunnelRuleXml(L"U", L"<FilterSet/><InputSet><Endpoint Uuid=\"E\"><CombinedAddress "
                                        L"ResourceIdentifier=\"a://b\"/></Endpoint></InputSet><DestinationSet/>")),
         true},
        {"unknown acceptor word",
         RuleSetXml(TunnelRuleXml(L"U", L"<FilterSet/><InputSet><Endpoint Uuid=\"E\"><SplitAddress "
                                        L"ReadResourceIdentifier=\"a://r\" WriteResourceIdentifier=\"a://w\" "
                                        L"Acceptor=\"both\"/></Endpoint></InputSet><DestinationSet/>")),
         true},
        {"listener after address",
         RuleSetXml(TunnelRuleXml(L"U", L"<FilterSet/><InputSet/><DestinationSet><Endpoint Uuid=\"E\"><CombinedAddress "
                                        L"ResourceIdentifier=\"a://b\"/><PreListener Name=\"x\"/></Endpoint>"
                                        L"</DestinationSet>")),
         true},
        {"endpoint without address",
         RuleSetXml(TunnelRuleXml(L"U", L"<FilterSet/><InputSet/><DestinationSet><Endpoint Uuid=\"E\"/>"
                                        L"</DestinationSet>")),
         true},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler for the schema mismatch has to come first. FailuresNameTheirPlace catches
        // such a mismatch as InvalidXmlException, so in the reverse order the general handler
        // would take both kinds and the flag could not be checked.
        try {
            RuleSet set(c.xml.c_str());
            ADD_FAILURE() << "no exception";
        } catch (const XmlDoesNotMatchException& error) {
            EXPECT_TRUE(c.isWellFormed);
            const std::wstring text = error.GetWhat();
            const std::wstring prefix = L"Passed XML-string has invalid format and can not be loaded by rule (\"";
            EXPECT_EQ(0u, text.find(prefix)) << std::string(text.begin(), text.end());
            // The closing part checked below has three characters, so a length above the prefix
            // plus 4 leaves at least two for the validator's message.
            EXPECT_GT(text.size(), prefix.size() + 4) << "the validator's message is missing";
            EXPECT_EQ(L"\").", text.substr(text.size() - 3));
        } catch (const InvalidXmlException& error) {
            EXPECT_FALSE(c.isWellFormed);
            const std::wstring text = error.GetWhat();
            // Only the beginning is compared, because the place of the error may follow this
            // sentence.
            EXPECT_EQ(0u, text.find(L"Could not parse XML-string with rule set, string has invalid format, invalid "
                                    L"text encoding or empty."))
                << std::string(text.begin(), text.end());
        }
    }
}

// The user learns where the text breaks: libxml2's first error with its line and column, or the line of
// the element the schema refuses.
TEST(RuleSetXmlTest, FailuresNameTheirPlace)
{
    const struct
    {
        const char* name;
        std::wstring xml;
        std::wstring place;
    } cases[] = {
        {"mismatched tag", L"<RuleSet Version=\"2.1\">\n  <TunnelRule>\n</RuleSet>",
         L"empty. (line 3, column 11: Opening and ending tag mismatch: TunnelRule line 2 and RuleSet)"},
        {"unknown element", L"<RuleSet Version=\"2.1\">\n\n<Nonsense/></RuleSet>",
         L"(\"Element 'Nonsense': This element is not expected. Expected is one of ( ServiceRule, TunnelRule ). "
         L"(line 3)\")."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One handler serves both cases, the parsing error and the schema mismatch.
        try {
            RuleSet set(c.xml.c_str());
            ADD_FAILURE() << "no exception";
        } catch (const InvalidXmlException& error) {
            const std::wstring text = error.GetWhat();
            // The message must end with the place: its last occurrence has to start exactly its
            // own length before the end. With 100 characters of text and 40 of place, that is
            // position 60.
            EXPECT_EQ(text.size() - c.place.size(), text.rfind(c.place)) << std::string(text.begin(), text.end());
        }
    }
}

TEST(RuleSetXmlTest, WideTextWithAnyDeclarationReads)
{
    // The UUID is a character outside the basic plane, so a reader that took the text for the
    // wrong encoding would damage it or fail.
    const std::wstring body = L"<RuleSet Version=\"2.1\">" + TunnelRuleXml(L"\U0001F600", kSimpleSets) + L"</RuleSet>";
    // The text is already in wide characters, so the encoding a declaration names says nothing
    // about it and must not change the result.
    for (const wchar_t* declaration : {L"", L"<?xml version=\"1.0\" encoding=\"UTF-16\"?>",
                                       L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>"}) {
        // Identifies the case by the length of its declaration: 0 for none, 39 for UTF-16 and 38
        // for UTF-8.
        SCOPED_TRACE(testing::Message() << wcslen(declaration));
        const RuleSet read((declaration + body).c_str());
        ASSERT_EQ(1u, read.GetTunnels().GetSize());
        EXPECT_EQ(L"\U0001F600", Text(read.GetTunnels()[0].GetUuid()));
    }
}

TEST(RuleSetXmlTest, RepeatedUuidsLoadWithOneWarningEach)
{
    KorvaneTest::TempFolder folder;
    const std::wstring logPath = boost::filesystem::path(folder.Child("log.txt")).wstring();
    Singletons::LogPolicy& log = GetLog();
    ASSERT_TRUE(log.AttachFile(logPath));
    // The log belongs to the whole process, so the level switched on here and the attached file
    // are both undone after the read. Otherwise later tests would go on writing warnings to this
    // file.
    log.SetLevelRegistrationState(LEVEL_WARN, true);

    // "A" three times (two repeats), "B" twice (one repeat).
    const std::wstring xml = RuleSetXml(
        L"<ServiceRule Name=\"\" IsEnabled=\"true\" ErrorsTreatment=\"error\" Uuid=\"A\">"
        L"<Service Name=\"Upnpc\" Uuid=\"B\">p</Service></ServiceRule>" +
        TunnelRuleXml(L"A", L"<FilterSet/><InputSet/><DestinationSet><Endpoint Uuid=\"B\"><CombinedAddress "
                            L"ResourceIdentifier=\"a://b\"/></Endpoint></DestinationSet>") +
        TunnelRuleXml(L"A", kSimpleSets));
    const RuleSet read(xml.c_str());
    // Repeated UUIDs only cause warnings: the service rule and both tunnel rules are all kept.
    EXPECT_EQ(3u, read.GetSize());

    log.SetLevelRegistrationState(LEVEL_WARN, false);
    // Detached before the file is read, so that the log no longer holds it while its content is
    // checked.
    log.DetachFile(logPath);
    const std::string written = KorvaneTest::ReadFile(folder.Child("log.txt"));
    auto count = [&](const std::string& needle) {
        std::size_t n = 0;
        // Moving on by one character after each hit keeps the search from finding the same place
        // again; npos ends the loop.
        for (std::size_t at = written.find(needle); at != std::string::npos; at = written.find(needle, at + 1))
            ++n;
        return n;
    };
    // The first use of a UUID is silent and each further one warns, so three uses of "A" give two
    // lines. "B" belongs to a service and to an endpoint, which shows that uniqueness is checked
    // across different kinds of elements.
    EXPECT_EQ(2u, count("Rule set UUID \"A\" is not unique.")) << written;
    EXPECT_EQ(1u, count("Rule set UUID \"B\" is not unique.")) << written;
}

// Run by the test below in a copy of this program that has no schema beside it.
TEST(RuleSetXmlTest, MissingSchemaInsideCopy)
{
    // Beside the normal program the schema is present, so the actions would succeed and the test
    // would fail; it therefore runs only in the copy.
    if (!KorvaneTest::IsInProgramCopy())
        GTEST_SKIP() << "runs only in the copy without RuleSet.xsd";
    // Just the fixed beginning of the message; the details of the loading error come after it.
    const std::wstring prefix = L"Could not load system XML-Schema file: \"Could not load schema document: ";
    // Writing needs the schema as much as reading does, even for an empty set. Both run in one
    // process, so the second also shows that a failed load still fails on the next attempt.
    const std::function<void()> actions[] = {
        [] {
            WideString xml;
            RuleSet().GetXml(xml);
        },
        [] { RuleSet set(L"<RuleSet Version=\"2.1\"/>"); },
    };
    for (const std::function<void()>& action : actions) {
        try {
            action();
            ADD_FAILURE() << "no exception";
        } catch (const SystemException& error) {
            EXPECT_EQ(0u, std::wstring(error.GetWhat()).find(prefix)) << error.GetWhat();
        }
    }
}

TEST(RuleSetXmlTest, MissingSchemaGivesSystemException)
{
    // The copy holds the same tests, so this keeps it from starting a further copy of itself.
    if (KorvaneTest::IsInProgramCopy())
        GTEST_SKIP();
    std::string output;
    // The result of the inner run is its exit code, and its output is shown on failure because the
    // failed check happened in the other process.
    EXPECT_EQ(0, KorvaneTest::RunInProgramCopy("RuleSetXmlTest.MissingSchemaInsideCopy", {}, output)) << output;
}

} // namespace
