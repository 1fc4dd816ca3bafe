/*
 * Checks the texts a rule list shows for its endpoints and the state shown in each row. Small
 * builders make endpoints, tunnel rules and service records, which go to GetEndpointText or
 * GetRuleText along with a resolver that supplies adapter addresses and the external host. The
 * fake resolver answers with fixed, recognisable texts, so an expected string shows where its host
 * came from. JoinShortened is also called directly, to see which endpoints it asks for. The row
 * state is tested apart from the texts, as a function of a change mark and two flags.
 */
#include "EndpointTexts.h"
#include "RuleRowState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KorvaneShell;
using Korvane::BasicString;
using Korvane::Endpoint;
using Korvane::RuleEndpoint;

namespace {

// Answers every adapter with a text naming it, and counts what was asked.
class NamingResolver : public AddressTextResolver
{
public:
    std::wstring GetAdapterAddress(const std::wstring& adapter) override
    {
        adapters.push_back(adapter);
        // The brackets tell a resolved host from one copied out of the identifier: eth0 comes back
        // as <eth0>.
        return L"<" + adapter + L">";
    }
    std::wstring GetUpnpExternalHost() override
    {
        ++upnpQuestions;
        return L"203.0.113.7";
    }

    std::vector<std::wstring> adapters;
    int upnpQuestions = 0;
};

// One identifier serves both directions here, so the flag only says whether the endpoint accepts
// connections.
RuleEndpoint Combined(const std::wstring& identifier, bool acceptor = true)
{
    return RuleEndpoint(BasicString<wchar_t>(identifier.c_str()), acceptor);
}

// Reading and writing get identifiers of their own, so the acceptor has to name a side instead of
// being a plain yes or no.
RuleEndpoint Split(const wchar_t* read, const wchar_t* write, Endpoint::Acceptor acceptor)
{
    return RuleEndpoint(BasicString<wchar_t>(read), BasicString<wchar_t>(write), acceptor);
}

// A pipe identifier is shown unchanged: one of exactly that many characters.
std::wstring PipeOfLength(std::size_t length, wchar_t letter)
{
    const std::wstring scheme = L"pipe://";
    // The length must be at least 7, the size of the scheme, because the unsigned subtraction
    // would wrap below that. A length of 10 gives the scheme and three letters.
    return scheme + std::wstring(length - scheme.size(), letter);
}

// Goes through a whole TunnelRule, so that the joining is tested as GetRuleText applies it to the
// input side. An empty list leaves the rule without inputs.
std::wstring InputsText(const std::vector<std::wstring>& identifiers)
{
    Korvane::TunnelRule rule;
    for (const std::wstring& identifier : identifiers)
        rule.GetInputs().Append(Combined(identifier));
    NamingResolver resolver;
    return GetRuleText(rule, true, resolver);
}

Korvane::ServiceRule::Service Record(const wchar_t* name, const wchar_t* param)
{
    Korvane::ServiceRule::Service record;
    record.name = name;
    record.param = param;
    return record;
}

} // namespace

// The cut depends on the length of the text already joined, not on the length of the endpoint that
// would follow. At 75 characters another endpoint is still added, even though it brings the text
// to 75 + 2 + 10 = 87, while at 76 the rest is replaced by dots. The dots appear only if something
// was left out, so a single endpoint of 120 characters stays whole.
TEST(RuleTextsTest, JoinsEndpointsAndShortensOnlyBetweenThem)
{
    const std::wstring a40 = PipeOfLength(40, L'a');
    const std::wstring b40 = PipeOfLength(40, L'b');
    const std::wstring c10 = PipeOfLength(10, L'c');
    const std::wstring x76 = PipeOfLength(76, L'x');
    const std::wstring x75 = PipeOfLength(75, L'x');
    const std::wstring y10 = PipeOfLength(10, L'y');
    const std::wstring long120 = PipeOfLength(120, L'l');
    struct Case
    {
        std::vector<std::wstring> inputs;
        std::wstring shown;
    } cases[] = {
        {{}, L""},
        {{a40}, a40},
        // 82 characters after the second: the third is left out.
        {{a40, b40, c10}, a40 + L", " + b40 + L"..."},
        {{x76, y10}, x76 + L"..."},
        {{x75, y10, c10}, x75 + L", " + y10 + L"..."},
        {{x75, y10}, x75 + L", " + y10},
        {{long120}, long120},
        {{long120, c10}, long120 + L"..."},
        {{c10, y10}, c10 + L", " + y10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InputsText(c.inputs), c.shown) << c.inputs.size() << " inputs";
}

TEST(RuleTextsTest, ShortenedTextsAreNotMadeForEndpointsLeftOut)
{
    std::vector<std::size_t> asked;
    const std::wstring text = JoinShortened(5, [&](std::size_t index) {
        asked.push_back(index);
        return std::wstring(80, L'z');
    });
    // The first text alone is long enough to stop the join, so indexes 1 to 4 are never requested
    // and only the dots stand for them.
    EXPECT_EQ(std::wstring(80, L'z') + L"...", text);
    EXPECT_EQ(std::vector<std::size_t>{0}, asked);
}

// Where an identifier names an adapter or uses the upnp_tcp scheme, the host comes from the
// resolver and the text gets a leading arrow. Query parts such as the adapter or the baud rate are
// not shown. An identifier that fails to parse, for example because its port is no number, must
// come back whole instead of giving an empty text.
TEST(RuleTextsTest, AddressKindsGiveTheirOwnTexts)
{
    struct Case
    {
        const wchar_t* identifier;
        std::wstring shown;
    } cases[] = {
        {L"tcp://127.0.0.1:80", L"tcp://127.0.0.1:80"},
        {L"udp://host.example:53", L"udp://host.example:53"},
        {L"tcp://:8080?adapter=loopback", L"> tcp://<loopback>:8080"},
        {L"tcp://:8080?adapter=eth0", L"> tcp://<eth0>:8080"},
        // A relay destination is a TCP address to the user.
        {L"routeseek://relay.example:443", L"tcp://relay.example:443"},
        {L"serial://ttyUSB0?baudrate=115200", L"serial://ttyUSB0"},
        {L"upnp_tcp://*:8080", L"> tcp://203.0.113.7:8080"},
        {L"pipe://my pipe", L"pipe://my pipe"},
        // What no module can make an address of shows as stored.
        {L"bogus://whatever", L"bogus://whatever"},
        {L"tcp://h:notaport", L"tcp://h:notaport"},
        {L"no scheme at all", L"no scheme at all"},
    };
    for (const Case& c : cases) {
        NamingResolver resolver;
        EXPECT_EQ(GetEndpointText(Combined(c.identifier), true, resolver), c.shown) << c.identifier;
    }
}

// As an input the write side is shown only if the writer accepts; with no acceptor the read side
// is used. As a destination the acceptor makes no difference, so ACCEPTOR_WRITER gives the same
// text in both roles.
TEST(RuleTextsTest, SplitEndpointsShowTheAcceptingSideAsInputAndTheWriteSideAsDestination)
{
    struct Case
    {
        Endpoint::Acceptor acceptor;
        bool input;
        const wchar_t* shown;
    } cases[] = {
        {Endpoint::ACCEPTOR_READER, true, L"pipe://reader"},
        {Endpoint::ACCEPTOR_NONE, true, L"pipe://reader"},
        {Endpoint::ACCEPTOR_WRITER, true, L"pipe://writer"},
        {Endpoint::ACCEPTOR_READER, false, L"pipe://writer"},
        {Endpoint::ACCEPTOR_NONE, false, L"pipe://writer"},
        {Endpoint::ACCEPTOR_WRITER, false, L"pipe://writer"},
    };
    for (const Case& c : cases) {
        NamingResolver resolver;
        const RuleEndpoint endpoint = Split(L"pipe://reader", L"pipe://writer", c.acceptor);
        EXPECT_EQ(GetEndpointText(endpoint, c.input, resolver), c.shown)
            << "acceptor " << c.acceptor << (c.input ? " input" : " destination");
    }
}

// A port mapping has two ends: the external host and port form the input, dest_host and dest_port
// the destination.
TEST(RuleTextsTest, ServiceRulesShowTheirPortMappingsOnly)
{
    Korvane::ServiceRule rule;
    rule.GetServices().Append(
        Record(L"Upnpc", L"proto=tcp&ext_port=8080&dest_host=192.168.1.5&dest_port=80&is_force=false&is_persistent=true"));
    rule.GetServices().Append(Record(L"Other", L"whatever"));
    // The port cannot be read, so this record falls back to its service name, while the record
    // named Other adds nothing, not even a separator.
    rule.GetServices().Append(Record(L"Upnpc", L"proto=udp&ext_port=bad"));
    NamingResolver resolver;
    EXPECT_EQ(L"> tcp://203.0.113.7:8080, Upnpc", GetRuleText(rule, true, resolver));
    EXPECT_EQ(L"> tcp://192.168.1.5:80, Upnpc", GetRuleText(rule, false, resolver));

    Korvane::ServiceRule other;
    other.GetServices().Append(Record(L"Other", L"whatever"));
    EXPECT_EQ(L"", GetRuleText(other, true, resolver));
    EXPECT_EQ(L"", GetRuleText(other, false, resolver));
}

// Without a mark, a disabled rule reads as disabled even if it is started, and the flags give a
// sort value of -1 or -2. With a mark, the sort value is the mark itself, so marked rows have
// values from 0 up. An unknown mark such as 7 is treated as modified but keeps 7 for sorting.
TEST(RuleRowStateTest, MarksWinOverTheRunningState)
{
    const int modified = CHANGE_MODIFIED;
    const int added = CHANGE_ADDED;
    const int deleted = CHANGE_DELETED;
    const int unknown = 7;
    struct Case
    {
        // A pointer, because 0 is a real mark (modified) and null has to mean that there is none.
        const int* mark;
        bool started;
        bool enabled;
        std::wstring text;
        int image;
        bool grey;
        int sortValue;
    } cases[] = {
        {nullptr, true, true, L"online", IMAGE_ONLINE, false, -1},
        {nullptr, true, false, L"disabled", IMAGE_RULE, false, -2},
        {nullptr, false, true, L"stopped", IMAGE_RULE, false, -1},
        {nullptr, false, false, L"disabled", IMAGE_RULE, false, -2},
        {&added, true, false, L"added", IMAGE_ADDED, false, 1},
        {&deleted, false, true, L"deleted", IMAGE_DELETED, true, 2},
        {&modified, true, true, L"modified", IMAGE_MODIFIED, false, 0},
        {&unknown, true, true, L"modified", IMAGE_MODIFIED, false, 7},
    };
    for (const Case& c : cases) {
        const RuleRowState state = GetRuleRowState(c.mark, c.started, c.enabled);
        SCOPED_TRACE(testing::Message() << (c.mark ? *c.mark : -1) << " " << c.started << " " << c.enabled);
        EXPECT_EQ(c.text, state.text);
        EXPECT_EQ(c.image, state.image);
        EXPECT_EQ(c.grey, state.grey);
        EXPECT_EQ(c.sortValue, state.sortValue);
    }
}
