/*
 * Covers the way of a port mapping from a stored rule to the dialog's fields and back.
 * ReadPortMapping() turns the first service's parameter into fields, SavePortMappingService()
 * writes the fields into a service, and SaveSingleService() leaves the rule with one service and
 * tells whether anything changed. SaveUnedited() chains the three, so a test can see what opening
 * a rule and pressing OK does to it. Errors and warnings are collected in a RecordingMessages that
 * the test inspects afterwards.
 */
#include "PortMappingRule.h"

#include "EditorFakes.h"

#include <gtest/gtest.h>

#include <cwctype>

using namespace Editors;
using namespace KorvaneTest;

namespace {

// The keys stand in the order the save writes them and is_persistent is already true, so an
// unedited save must give this very string. The protocol and is_force differ from the defaults,
// tcp and false, so losing either on the way would show.
const wchar_t kStoredParam[] =
    L"proto=udp&ext_port=8080&dest_host=192.168.1.10&dest_port=80&is_force=true&is_persistent=true";

// Services are appended in the order given. That order matters, because the first one is read and
// kept.
Korvane::ServiceRule RuleWith(std::initializer_list<Korvane::ServiceRule::Service> services)
{
    Korvane::ServiceRule rule;
    for (const Korvane::ServiceRule::Service& service : services)
        rule.GetServices().Append(service);
    return rule;
}

// Reads the rule as the dialog does and saves it back unedited, as OK does.
bool SaveUnedited(Korvane::ServiceRule& rule, RecordingMessages& messages)
{
    // Passing false reads the rule as an edited one, and the empty text stands for the local
    // address.
    const PortMappingFields fields = ReadPortMapping(rule, false, L"", messages);
    // The result is true when the rule was changed, not when the save succeeded.
    return SaveSingleService(rule, [&](Korvane::ServiceRule::Service& service) {
        return SavePortMappingService(service, fields, messages);
    });
}

// Accepts the 8-4-4-4-12 form of 36 characters, with dashes at indexes 8, 13, 18 and 23. Hex
// letters in lower case are refused.
bool IsUpperCaseUuid(const std::wstring& text)
{
    if (text.size() != 36)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // A dash position must hold a dash, and the other positions must hold a digit or a letter
        // from A to F.
        if (dash ? text[i] != L'-' : !(std::iswdigit(text[i]) || (text[i] >= L'A' && text[i] <= L'F')))
            return false;
    }
    return true;
}

} // namespace

TEST(PortMappingRuleTest, AStoredParameterIsShownAndWrittenBackUnchanged)
{
    Korvane::ServiceRule rule = RuleWith({{L"B9A1F3C2-0000-4000-8000-000000000001", L"Upnpc", kStoredParam}});
    RecordingMessages messages;
    const PortMappingFields fields = ReadPortMapping(rule, false, L"10.0.0.5", messages);
    EXPECT_EQ(fields.protocol, L"UDP");
    EXPECT_EQ(fields.externalPort, L"8080");
    EXPECT_EQ(fields.destinationHost, L"192.168.1.10") << "an edited rule keeps its host, not the local address";
    EXPECT_EQ(fields.destinationPort, L"80");
    EXPECT_TRUE(fields.force);

    // False means that nothing changed; the parameter and the UUID below must be the ones the rule
    // started with.
    EXPECT_FALSE(SaveUnedited(rule, messages));
    EXPECT_STREQ(rule.GetServices()[0].param.GetCStr(), kStoredParam);
    EXPECT_STREQ(rule.GetServices()[0].uuid.GetCStr(), L"B9A1F3C2-0000-4000-8000-000000000001");
    EXPECT_TRUE(messages.errors.empty());
    EXPECT_TRUE(messages.warnings.empty());
}

// Starts from an empty service, so the save must also supply the name and a new UUID. The protocol
// and the force flag are not set here and come out as their defaults, tcp and false.
TEST(PortMappingRuleTest, TheFieldsAreWrittenInTheParameterOrder)
{
    Korvane::ServiceRule::Service service;
    PortMappingFields fields;
    fields.externalPort = L"8080";
    fields.destinationHost = L"192.168.1.10";
    fields.destinationPort = L"80";
    RecordingMessages messages;
    EXPECT_TRUE(SavePortMappingService(service, fields, messages));
    EXPECT_STREQ(service.param.GetCStr(),
                 L"proto=tcp&ext_port=8080&dest_host=192.168.1.10&dest_port=80&is_force=false&is_persistent=true");
    EXPECT_STREQ(service.name.GetCStr(), L"Upnpc");
    EXPECT_TRUE(IsUpperCaseUuid(service.uuid.GetCStr())) << service.uuid.GetCStr();

    // An unusable port still reaching the save becomes 65535, with the port warning.
    fields.externalPort = L"70000";
    // This is the same service again, and it is reported as changed because its port goes from
    // 8080 to 65535.
    EXPECT_TRUE(SavePortMappingService(service, fields, messages));
    EXPECT_NE(std::wstring(service.param.GetCStr()).find(L"ext_port=65535&"), std::wstring::npos);
    // The list spans both saves, so a count of one also shows that the first save gave no warning.
    ASSERT_EQ(messages.warnings.size(), 1u);
}

// Saving turns is_persistent=false into true, so the rule counts as changed even though the user
// edited nothing. The other values stay as they were.
TEST(PortMappingRuleTest, ANonPersistentMappingIsReportedChangedAndWrittenPersistent)
{
    Korvane::ServiceRule rule = RuleWith({{L"B9A1F3C2-0000-4000-8000-000000000001", L"Upnpc",
                                           L"proto=tcp&ext_port=2000&dest_host=h&dest_port=22&is_force=false&"
                                           L"is_persistent=false"}});
    RecordingMessages messages;
    EXPECT_TRUE(SaveUnedited(rule, messages));
    EXPECT_STREQ(rule.GetServices()[0].param.GetCStr(),
                 L"proto=tcp&ext_port=2000&dest_host=h&dest_port=22&is_force=false&is_persistent=true");
}

TEST(PortMappingRuleTest, AnUnreadableParameterGivesBothErrorsAndPortsZero)
{
    // The three parameters fail in different ways: nothing at all, missing keys, and a complete
    // list with a protocol that is neither tcp nor udp.
    for (const wchar_t* param : {L"", L"proto=tcp&ext_port=8080", L"proto=sctp&ext_port=1&dest_host=h&dest_port=2&"
                                                                   L"is_force=false&is_persistent=true"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(param)));
        RecordingMessages messages;
        const PortMappingFields fields =
            ReadPortMapping(RuleWith({{L"U", L"Upnpc", param}}), false, L"10.0.0.5", messages);
        // Stops here when the count is wrong, since the lines below index the list. The first
        // error's wording is left open and need only be there.
        ASSERT_EQ(messages.errors.size(), 2u);
        EXPECT_FALSE(messages.errors[0].empty());
        EXPECT_EQ(messages.errors[1], L"Could not parse rule: the rule has invalid format.");
        EXPECT_EQ(fields.protocol, L"TCP");
        // A failed read gives "0", whereas a rule without a mapping gives empty ports.
        EXPECT_EQ(fields.externalPort, L"0");
        EXPECT_EQ(fields.destinationPort, L"0");
        EXPECT_EQ(fields.destinationHost, L"");
        EXPECT_FALSE(fields.force);
        // ...and the ports the user would confirm unedited are refused.
        EXPECT_FALSE(CheckMappedPort(fields.externalPort).valid);
    }
}

// The local address is offered as the host for a new rule only; an edited rule without a mapping
// shows an empty host. In the last row the parameter itself is readable, but the service is not
// named Upnpc, so its values are not used and no error is raised.
TEST(PortMappingRuleTest, ARuleWithoutAMappingShowsTheDefaults)
{
    struct Row
    {
        const char* what;
        Korvane::ServiceRule rule;
        bool isNew;
        std::wstring host;
    } rows[] = {
        {"new rule", Korvane::ServiceRule(), true, L"10.0.0.5"},
        {"edited, no service", Korvane::ServiceRule(), false, L""},
        {"edited, first service another kind", RuleWith({{L"U", L"Other", kStoredParam}}), false, L""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        RecordingMessages messages;
        const PortMappingFields fields = ReadPortMapping(row.rule, row.isNew, L"10.0.0.5", messages);
        EXPECT_EQ(fields.protocol, L"TCP");
        EXPECT_EQ(fields.externalPort, L"");
        EXPECT_EQ(fields.destinationPort, L"");
        EXPECT_EQ(fields.destinationHost, row.host);
        EXPECT_FALSE(fields.force);
        EXPECT_TRUE(messages.errors.empty());
    }
}

// The rule counts as changed when the save says so or when the number of services had to be
// corrected. With no service one is added, and with three the last two are dropped, so both rows
// expect true although the save reports false.
TEST(PortMappingRuleTest, SavingLeavesExactlyOneUpnpcService)
{
    struct Row
    {
        const char* what;
        Korvane::ServiceRule rule;
        bool saveReports;
        bool changed;
    } rows[] = {
        {"no service", Korvane::ServiceRule(), false, true},
        {"one service, unchanged", RuleWith({{L"A", L"Upnpc", kStoredParam}}), false, false},
        {"one service, changed", RuleWith({{L"A", L"Upnpc", kStoredParam}}), true, true},
        {"three services", RuleWith({{L"A", L"Other", L"x"}, {L"B", L"Upnpc", kStoredParam}, {L"C", L"Upnpc", L""}}),
         false, true},
    };
    // Not const, because SaveSingleService() edits the rule in place.
    for (Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Copied before the save, while the original first service is still in place. It is empty
        // for a rule without services, and the added service must then have an empty UUID too.
        const std::wstring firstUuid =
            row.rule.GetServices().GetSize() > 0 ? row.rule.GetServices()[0].uuid.GetCStr() : L"";
        int saves = 0;
        EXPECT_EQ(SaveSingleService(row.rule,
                                    [&](Korvane::ServiceRule::Service& service) {
                                        ++saves;
                                        EXPECT_EQ(std::wstring(service.uuid.GetCStr()), firstUuid);
                                        return row.saveReports;
                                    }),
                  row.changed);
        EXPECT_EQ(saves, 1);
        EXPECT_EQ(row.rule.GetServices().GetSize(), 1u);
    }

    // With the real save, the first record of any kind becomes the mapping.
    Korvane::ServiceRule rule = RuleWith({{L"A", L"Other", L"x"}, {L"B", L"Upnpc", kStoredParam}});
    RecordingMessages messages;
    EXPECT_TRUE(SaveUnedited(rule, messages));
    ASSERT_EQ(rule.GetServices().GetSize(), 1u);
    // Record A keeps its UUID but takes the mapping's name, and record B is dropped although it
    // was already a mapping.
    EXPECT_STREQ(rule.GetServices()[0].uuid.GetCStr(), L"A");
    EXPECT_STREQ(rule.GetServices()[0].name.GetCStr(), L"Upnpc");
}

// Zero is refused by value, so "000" and " 0" fail like "0", while 1 and 65535 are both allowed.
// Only an accepted text is trimmed: " 22 " becomes "22", but " 0" keeps its blank.
TEST(PortMappingRuleTest, MappedPortsRefuseZero)
{
    struct Row
    {
        std::wstring text;
        bool valid;
        std::wstring cleaned;
    } rows[] = {
        {L"8080", true, L"8080"}, {L" 22 ", true, L"22"}, {L"1", true, L"1"},   {L"65535", true, L"65535"},
        {L"0", false, L"0"},      {L"000", false, L"000"}, {L" 0", false, L" 0"}, {L"", false, L""},
        {L"8o", false, L"8o"},
    };
    for (const Row& row : rows) {
        const FieldCheck check = CheckMappedPort(row.text);
        EXPECT_EQ(check.valid, row.valid) << testing::PrintToString(row.text);
        EXPECT_EQ(check.text, row.cleaned) << testing::PrintToString(row.text);
        EXPECT_EQ(check.message, row.valid ? L"" : L"Please, provide a valid network port.")
            << testing::PrintToString(row.text);
    }
}
