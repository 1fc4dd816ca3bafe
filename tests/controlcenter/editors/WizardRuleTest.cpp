/*
 * Pins down which rules the wizard may edit and how it classifies identifiers. IsWizardRule
 * accepts a rule with one input and one destination of matching kinds and no extras such as
 * filters or listeners it cannot show. IsAcceptingWizardInput decides how an input is written, and
 * IdentifierScheme extracts the scheme from an identifier. The last test covers the type that a
 * new rule starts with, which InitialWizardType reads from the settings and
 * WriteWizardTypeTemplate stores there.
 */
#include "RuleListeners.h"
#include "WizardRule.h"

#include "EditorFakes.h"
#include "WizardTesting.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Editors;
using namespace KorvaneTest;

namespace {


} // namespace

TEST(WizardRuleTest, OnlyOneToOneRulesOfOneKindAreTheWizards)
{
    // The lambdas below capture these by reference, which holds because the table is used up
    // before the function ends.
    const wchar_t* tcpIn = L"tcp://*:8080?adapter=all";
    const wchar_t* tcpOut = L"tcp://127.0.0.1:80";
    // The pairings are not symmetric: upnp_tcp is accepted as an input but not as a destination,
    // and routeseek the other way round. Schemes are matched without regard to case. Serial is the
    // one kind that may be either accepting or opened; for the others an input that does not
    // accept rules the wizard out.
    struct Row
    {
        const char* what;
        // A function instead of a finished rule lets each row apply its own alterations; the loop
        // builds the rule when it reaches the row.
        std::function<Korvane::TunnelRule()> make;
        bool supported;
    } rows[] = {
        {"tcp to tcp", [&] { return OneToOneRule(tcpIn, tcpOut); }, true},
        {"upnp_tcp input, tcp destination", [&] { return OneToOneRule(L"upnp_tcp://8080", tcpOut); }, true},
        {"upnp_udp input, udp destination",
         [&] { return OneToOneRule(L"UPNP_UDP://53", L"udp://127.0.0.1:53"); }, true},
        {"tcp input, routeseek destination", [&] { return OneToOneRule(tcpIn, L"routeseek://example.com:80"); }, true},
        {"schemes in any case", [&] { return OneToOneRule(L"TCP://*:1?adapter=all", L"Tcp://h:2"); }, true},
        {"pipe to pipe", [&] { return OneToOneRule(L"pipe://in", L"pipe://out"); }, true},
        {"serial to serial, accepting as older wizards wrote it",
         [&] { return OneToOneRule(L"serial://COM1", L"serial://COM2"); }, true},
        {"serial to serial, opened", [&] { return OpenedInputRule(L"serial://COM1", L"serial://COM2"); }, true},
        {"serial line opened, scheme in another case",
         [&] { return OpenedInputRule(L"Serial://ttyS0", L"SERIAL://ttyS1"); }, true},
        {"FTP rule",
         [&] {
             Korvane::TunnelRule rule = OneToOneRule(tcpIn, tcpOut);
             SetFtpTunnel(rule, true);
             return rule;
         },
         true},
        {"two destinations",
         [&] {
             Korvane::TunnelRule rule = OneToOneRule(tcpIn, tcpOut);
             // A rule that is valid for the wizard until this line, so the second destination is
             // the sole reason for refusal. The rows that follow use the same method of one change
             // at a time.
             rule.GetDestinations().Append(Korvane::RuleEndpoint(tcpOut, false));
             return rule;
         },
         false},
        {"no input",
         [&] {
             Korvane::TunnelRule rule = OneToOneRule(tcpIn, tcpOut);
             // Leaves the input collection empty, so the predicate has to cope with a missing
             // first input and answer false.
             rule.GetInputs().Remove(0);
             return rule;
         },
         false},
        {"ping sorter",
         [&] {
             Korvane::TunnelRule rule = OneToOneRule(tcpIn, tcpOut);
             rule.GetFilters().Append(kPingSorterFilter);
             return rule;
         },
         false},
        {"traffic log on the destination",
         [&] {
             Korvane::TunnelRule rule = OneToOneRule(tcpIn, tcpOut);
             // The destination alone carries the listener, so a check of the input's listeners
             // would not be enough.
             rule.GetDestinations()[0].GetPreListeners().Append({kTrafficLoggerListener, L"/tmp/log"});
             return rule;
         },
         false},
        {"input that does not accept",
         [&] {
             Korvane::TunnelRule rule;
             rule.GetInputs().Append(Korvane::RuleEndpoint(tcpIn, false));
             rule.GetDestinations().Append(Korvane::RuleEndpoint(tcpOut, false));
             return rule;
         },
         false},
        {"pipe input that does not accept", [&] { return OpenedInputRule(L"pipe://in", L"pipe://out"); }, false},
        {"udp input that does not accept",
         [&] { return OpenedInputRule(L"udp://*:53?adapter=all", L"udp://127.0.0.1:53"); }, false},
        {"upnp_tcp input that does not accept", [&] { return OpenedInputRule(L"upnp_tcp://8080", tcpOut); }, false},
        {"split input",
         [&] {
             Korvane::TunnelRule rule = OneToOneRule(tcpIn, tcpOut);
             // Separate identifiers for reading and writing leave no single combined one for the
             // form to show. Both are pipes, so it is the split and not a mix of kinds that is
             // refused.
             rule.GetInputs()[0].SetReadWriteResourceIdentifiers(L"pipe://a", L"pipe://b",
                                                                 Korvane::Endpoint::ACCEPTOR_READER);
             return rule;
         },
         false},
        {"treatment warning",
         [&] {
             Korvane::TunnelRule rule = OneToOneRule(tcpIn, tcpOut);
             rule.SetErrorsTreatment(Korvane::Rule::ERRORS_TREATMENT_WARN);
             return rule;
         },
         false},
        {"tcp input, udp destination", [&] { return OneToOneRule(tcpIn, L"udp://127.0.0.1:53"); }, false},
        {"serial input, tcp destination", [&] { return OneToOneRule(L"serial://COM1", tcpOut); }, false},
        {"opened serial input, tcp destination", [&] { return OpenedInputRule(L"serial://COM1", tcpOut); }, false},
        {"opened serial input, accepting serial destination",
         [&] {
             // Built by hand because OpenedInputRule makes a connecting destination. Here the
             // input is acceptable and the destination's accepting flag alone causes the refusal.
             Korvane::TunnelRule rule;
             rule.GetInputs().Append(Korvane::RuleEndpoint(L"serial://COM1", false));
             rule.GetDestinations().Append(Korvane::RuleEndpoint(L"serial://COM2", true));
             return rule;
         },
         false},
        {"routeseek input", [&] { return OneToOneRule(L"routeseek://h:1", tcpOut); }, false},
        {"upnp_tcp destination", [&] { return OneToOneRule(tcpIn, L"upnp_tcp://80"); }, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(IsWizardRule(row.make()), row.supported) << row.what;
}

TEST(WizardRuleTest, OnlyASerialInputIsWrittenOpened)
{
    // The whole scheme is compared, ignoring case: "SERIAL" counts as serial and "serialx" does
    // not. Whatever is not serial is accepting, and that includes an empty identifier.
    const struct
    {
        const wchar_t* identifier;
        bool accepting;
    } rows[] = {
        {L"tcp://*:80?adapter=all", true}, {L"udp://127.0.0.1:53", true}, {L"upnp_tcp://8080", true},
        {L"pipe://in", true},              {L"serial://COM1", false},     {L"SERIAL://%2Fdev%2Fpts%2F3", false},
        {L"serialx://COM1", true},         {L"", true},
    };
    for (const auto& row : rows)
        EXPECT_EQ(IsAcceptingWizardInput(row.identifier), row.accepting) << testing::PrintToString(row.identifier);
}

TEST(WizardRuleTest, TheSchemeNeedsBothPartsAndNoSeparatorInIt)
{
    struct Row
    {
        std::wstring identifier;
        std::wstring scheme;
    } rows[] = {
        {L"tcp://h:1", L"tcp"}, {L"upnp_tcp://8080", L"upnp_tcp"}, {L"pipe://a://b", L"pipe"},
        {L"tcp://", L""},       {L"://h", L""},                    {L"a/b://h", L""},
        {L"a:b://h", L""},      {L"tcp:/h", L""},                  {L"", L""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(IdentifierScheme(row.identifier), row.scheme) << testing::PrintToString(row.identifier);
}

TEST(WizardRuleTest, TheTemplateTypeIsExactlySpelt)
{
    // Null stands for a key that is not stored and the empty string for one stored empty; both
    // fall back to TCP. The match is case-sensitive, unlike that of schemes, so "Serial" also ends
    // up as TCP.
    struct Row
    {
        const wchar_t* stored;
        WizardType type;
    } rows[] = {
        {nullptr, WizardType::Tcp},        {L"TCP", WizardType::Tcp},   {L"UDP", WizardType::Udp},
        {L"FTP", WizardType::Ftp},         {L"pipe", WizardType::Pipe}, {L"serial", WizardType::Serial},
        {L"Serial", WizardType::Tcp},      {L"junk", WizardType::Tcp},  {L"", WizardType::Tcp},
    };
    for (const Row& row : rows) {
        MemorySettings settings;
        // The map is left untouched for a null row, so the missing key itself is tested and not an
        // empty value.
        if (row.stored != nullptr)
            settings.texts[kWizardTypeTemplateKey] = row.stored;
        EXPECT_EQ(InitialWizardType(settings), row.type) << (row.stored ? testing::PrintToString(row.stored) : "none");
    }

    for (const WizardType type :
         {WizardType::Tcp, WizardType::Udp, WizardType::Ftp, WizardType::Pipe, WizardType::Serial}) {
        // New settings for each type, so that the list of written keys holds this one write alone.
        MemorySettings settings;
        WriteWizardTypeTemplate(settings, type);
        // The key is spelt out here instead of using the constant, so a change to the constant,
        // which would lose stored choices, fails the test.
        EXPECT_EQ(settings.written, std::vector<std::string>{"/Rule/Template/Endpoint/Type/Input"});
        // Writer and reader have to agree on the spelling for every type; a mismatch would
        // silently come back as TCP.
        EXPECT_EQ(InitialWizardType(settings), type);
    }
    MemorySettings settings;
    WriteWizardTypeTemplate(settings, WizardType::Serial);
    // The stored spelling is checked directly, because a matching change in both writer and reader
    // would pass the round trip yet no longer understand settings already saved.
    EXPECT_EQ(settings.texts["/Rule/Template/Endpoint/Type/Input"], L"serial");
    WriteWizardTypeTemplate(settings, WizardType::Pipe);
    // The second write goes to the same key and replaces "serial".
    EXPECT_EQ(settings.texts["/Rule/Template/Endpoint/Type/Input"], L"pipe");
}
