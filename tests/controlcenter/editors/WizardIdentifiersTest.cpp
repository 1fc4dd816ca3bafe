/*
 * Checks how the fields of the wizard's form become a pair of resource identifiers, the input
 * first and the destination second. The tests fill a WizardForm, pass it to
 * BuildWizardIdentifiers() with a list of adapters and compare the resulting text. The form's type
 * decides which fields count, so values left over from another type must not show up. Messages go
 * to a recorder, which has to stay free of warnings where it is checked. The last test passes the
 * pair on to WriteWizardEndpoints() to see whether an existing rule would change.
 */
#include "WizardEndpoints.h"
#include "WizardIdentifiers.h"

#include "EditorFakes.h"
#include "SerialIdentifier.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Editors;
using namespace KorvaneTest;

namespace {

WizardForm Network(WizardType type, WizardBinding binding, int adapterIndex)
{
    WizardForm form;
    form.type = type;
    form.binding = binding;
    form.adapterIndex = adapterIndex;
    form.input.port = L"80";
    form.host = L"127.0.0.1";
    form.destination.port = L"8080";
    return form;
}

} // namespace

TEST(WizardIdentifiersTest, TheInputIsBoundAsChosenAndNeverWider)
{
    // Each row pairs a form with the adapter list it is resolved against, because the same index
    // can give different results: 2 is eth0 in the typical list but falls back to "all" when the
    // list is empty.
    struct Row
    {
        const char* what;
        std::function<WizardForm()> make;
        std::vector<NetworkAdapter> adapters;
        std::wstring input;
    } rows[] = {
        {"adapter all", [] { return Network(WizardType::Tcp, WizardBinding::Adapter, 0); }, TypicalAdapters(),
         L"tcp://*:80?adapter=all"},
        {"adapter eth0", [] { return Network(WizardType::Tcp, WizardBinding::Adapter, 2); }, TypicalAdapters(),
         L"tcp://*:80?adapter=eth0"},
        {"udp on loopback", [] { return Network(WizardType::Udp, WizardBinding::Adapter, 1); }, TypicalAdapters(),
         L"udp://*:80?adapter=loopback"},
        {"host kept as stored",
         [] {
             // With a stored host the input is written from that host and no adapter is added,
             // although the form still holds adapter index 0.
             WizardForm form = Network(WizardType::Tcp, WizardBinding::StoredHost, 0);
             form.storedHost = L"127.0.0.1";
             form.input.port = L"2526";
             return form;
         },
         TypicalAdapters(), L"tcp://127.0.0.1:2526"},
        {"router mapping", [] { return Network(WizardType::Tcp, WizardBinding::RouterMapping, 0); },
         TypicalAdapters(), L"upnp_tcp://*:80"},
        {"udp router mapping", [] { return Network(WizardType::Udp, WizardBinding::RouterMapping, 0); }, {},
         L"upnp_udp://*:80"},
        // Without the service's list the two fixed entries stand in: never a router mapping by fallback.
        {"empty list, first entry", [] { return Network(WizardType::Tcp, WizardBinding::Adapter, 0); }, {},
         L"tcp://*:80?adapter=all"},
        {"empty list, second entry", [] { return Network(WizardType::Udp, WizardBinding::Adapter, 1); }, {},
         L"udp://*:80?adapter=loopback"},
        {"empty list, an index past it", [] { return Network(WizardType::Tcp, WizardBinding::Adapter, 2); }, {},
         L"tcp://*:80?adapter=all"},
    };
    for (const Row& row : rows) {
        // A new recorder for each row, so that a warning is reported under the row that caused it.
        RecordingMessages messages;
        // Only the input is compared here; the destinations have a test of their own.
        EXPECT_EQ(BuildWizardIdentifiers(row.make(), row.adapters, messages).first, row.input) << row.what;
        EXPECT_TRUE(messages.warnings.empty()) << row.what;
    }
}

TEST(WizardIdentifiersTest, EachTypeWritesItsOwnDestination)
{
    RecordingMessages messages;
    WizardForm tcp = Network(WizardType::Tcp, WizardBinding::Adapter, 1);
    // Both sides get a certificate, since each identifier has to carry its own.
    tcp.destination.certificate = L"anonymous";
    tcp.input.certificate = L"anonymous";
    const auto secure = BuildWizardIdentifiers(tcp, TypicalAdapters(), messages);
    EXPECT_NE(secure.first.find(L"anonymous"), std::wstring::npos) << secure.first;
    EXPECT_NE(secure.second.find(L"anonymous"), std::wstring::npos) << secure.second;

    // The same fields as UDP: no certificate survives.
    WizardForm udp = tcp;
    // Only the type differs from the form above, so the certificates are still in the fields and
    // it is the type that keeps them out.
    udp.type = WizardType::Udp;
    const auto plain = BuildWizardIdentifiers(udp, TypicalAdapters(), messages);
    EXPECT_EQ(plain.first, L"udp://*:80?adapter=loopback");
    EXPECT_EQ(plain.second, L"udp://127.0.0.1:8080");

    WizardForm relay = Network(WizardType::Tcp, WizardBinding::Adapter, 1);
    relay.relay = true;
    // Searching backwards from position 0 can match only at the start, so this tests the prefix:
    // the relay switch changes the destination's scheme.
    EXPECT_EQ(BuildWizardIdentifiers(relay, TypicalAdapters(), messages).second.rfind(L"routeseek://", 0), 0u);

    WizardForm pipe;
    pipe.type = WizardType::Pipe;
    pipe.input.pipeName = L"in";
    pipe.destination.pipeName = L"out";
    // A pipe destination has no host, so this text must not reach either identifier.
    pipe.host = L"ignored";
    EXPECT_EQ(BuildWizardIdentifiers(pipe, {}, messages), std::make_pair(std::wstring(L"pipe://in"),
                                                                          std::wstring(L"pipe://out")));

    WizardForm serial;
    serial.type = WizardType::Serial;
    // Only the input's line is set. The other values come from the form's defaults, which is why
    // the destination is expected on COM1 with the same 9600, 8, 1, none and XON/XOFF.
    serial.input.serial.line = L"/dev/pts/7";
    const auto lines = BuildWizardIdentifiers(serial, {}, messages);
    // The expected text is built by the same helper from separate values, so the test checks which
    // fields are used and not how a line is spelled in an identifier.
    EXPECT_EQ(lines.first, CreateSerialResourceIdentifier(L"/dev/pts/7", L"9600", L"8", L"1", L"none", L"XON/XOFF"));
    EXPECT_EQ(lines.second, CreateSerialResourceIdentifier(L"COM1", L"9600", L"8", L"1", L"none", L"XON/XOFF"));
    EXPECT_TRUE(messages.warnings.empty());
}

TEST(WizardIdentifiersTest, ProxiesCarryCredentialsOnlyWithAuthorization)
{
    WizardForm form = Network(WizardType::Tcp, WizardBinding::Adapter, 1);
    // The third value is the authorization switch, off here although both credentials are filled
    // in, so the texts "typed" and "secret" can show whether they leak into the identifier.
    form.proxies = {{L"proxy.local", L"3128", false, L"typed", L"secret"}};
    RecordingMessages messages;
    // Not ticked: no proxy at all.
    EXPECT_EQ(BuildWizardIdentifiers(form, TypicalAdapters(), messages).second.find(L"proxy.local"),
              std::wstring::npos);

    // The proxy is now used but its authorization is still off: its host has to appear and the
    // credentials must not.
    form.useProxy = true;
    const std::wstring anonymous = BuildWizardIdentifiers(form, TypicalAdapters(), messages).second;
    EXPECT_NE(anonymous.find(L"proxy.local"), std::wstring::npos) << anonymous;
    EXPECT_EQ(anonymous.find(L"typed"), std::wstring::npos) << anonymous;
    EXPECT_EQ(anonymous.find(L"secret"), std::wstring::npos) << anonymous;

    // The same form with only this switch turned on, so the appearance of the typed text is due to
    // it alone.
    form.proxies[0].authorization = true;
    const std::wstring authorized = BuildWizardIdentifiers(form, TypicalAdapters(), messages).second;
    EXPECT_NE(authorized.find(L"typed"), std::wstring::npos) << authorized;
}

// Fields built again from a rule's own values: a renamed rule keeps its listener's binding. A host-only
// input comes back as it was; an adapter-form one is written in the adapter form, host "*", which binds
// by the adapter alone.
TEST(WizardIdentifiersTest, RebuiltIdentifiersLeaveTheRuleUnchanged)
{
    // The input is what the rule holds, while written is what the form gives back; the two differ
    // only where the rewriting replaces the host by "*".
    struct Row
    {
        const char* what;
        std::function<WizardForm()> make;
        const wchar_t* input;
        const wchar_t* destination;
        const wchar_t* written;
    } rows[] = {
        {"host-only input",
         [] {
             WizardForm form = Network(WizardType::Tcp, WizardBinding::StoredHost, 0);
             form.storedHost = L"127.0.0.1";
             form.input.port = L"2526";
             form.destination.port = L"80";
             return form;
         },
         L"tcp://127.0.0.1:2526", L"tcp://127.0.0.1:80", L"tcp://127.0.0.1:2526"},
        {"adapter-form input",
         [] {
             // Index 1 is the loopback adapter of the typical list, matching the adapter named in
             // the stored input.
             WizardForm form = Network(WizardType::Tcp, WizardBinding::Adapter, 1);
             form.input.port = L"2527";
             form.destination.port = L"80";
             return form;
         },
         L"tcp://127.0.0.1:2527?adapter=loopback", L"tcp://127.0.0.1:80", L"tcp://*:2527?adapter=loopback"},
    };
    for (const Row& row : rows) {
        Korvane::TunnelRule rule;
        rule.GetInputs().Append(Korvane::RuleEndpoint(row.input, true));
        rule.GetDestinations().Append(Korvane::RuleEndpoint(row.destination, false));
        // The new name is set before the endpoints are written and must not count as an endpoint
        // change: the host-only row still expects false.
        rule.SetName(L"renamed");
        RecordingMessages messages;
        const auto identifiers = BuildWizardIdentifiers(row.make(), TypicalAdapters(), messages);
        const bool same = std::wstring(row.input) == row.written;
        EXPECT_EQ(WriteWizardEndpoints(rule, identifiers.first, identifiers.second, false), !same) << row.what;
        EXPECT_STREQ(rule.GetInputs()[0].GetCombinedResourceIdentifier().GetCStr(), row.written) << row.what;
    }
}
