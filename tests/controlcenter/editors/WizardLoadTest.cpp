/*
 * Runs stored rules through the wizard's load path and back again. ReadWizardRule turns a rule
 * into a form, BuildWizardIdentifiers turns the form into an input and a destination identifier,
 * and WriteWizardEndpoints stores them and reports whether the rule changed. Reading may also
 * extend the adapter list, and the form refers to adapters by index, so the list used for reading
 * must be the one used for building. The tests check that unedited rules survive this round trip,
 * and which bindings and fields a form receives.
 */
#include "RuleListeners.h"
#include "SerialIdentifier.h"
#include "WizardEndpoints.h"
#include "WizardLoad.h"

#include "EditorFakes.h"
#include "WizardTesting.h"

#include <Korvane/Mods/Inet/TcpEndpointAddress.h>
#include <Korvane/Mods/Upnp/UpnpEndpointAddress.h>

#include <gtest/gtest.h>

using namespace Editors;
using namespace KorvaneTest;

namespace {

namespace Inet = Korvane::Mods::Inet;

// Sets the FTP mark explicitly in both cases, on top of the accepting input and connecting
// destination that OneToOneRule builds.
Korvane::TunnelRule Tunnel(const std::wstring& input, const std::wstring& destination, bool isFtp = false)
{
    Korvane::TunnelRule rule = OneToOneRule(input, destination);
    SetFtpTunnel(rule, isFtp);
    return rule;
}

// Lets a test write the peer ids as a braced list where the address modules take their own
// collection type; an empty list gives an empty collection.
Korvane::Collection<Korvane::BasicString<wchar_t>> Ids(std::initializer_list<const wchar_t*> ids)
{
    Korvane::Collection<Korvane::BasicString<wchar_t>> collection;
    for (const wchar_t* id : ids)
        collection.Append(id);
    return collection;
}

// Reads the rule as the wizard does and saves what it read: whether that changed the rule.
bool SaveAsLoaded(Korvane::TunnelRule& rule, const std::vector<NetworkAdapter>& serviceAdapters,
                  RecordingMessages& messages)
{
    // A private copy, because reading can add entries to the list. The form's adapterIndex points
    // into this copy, so BuildWizardIdentifiers has to receive it too and not the caller's list.
    std::vector<NetworkAdapter> adapters = serviceAdapters;
    const WizardForm form = ReadWizardRule(rule, adapters, messages);
    const auto identifiers = BuildWizardIdentifiers(form, adapters, messages);
    // The FTP mark comes from the type that was read, so a rule loaded as FTP is written as FTP
    // and any other kind without it.
    return WriteWizardEndpoints(rule, identifiers.first, identifiers.second, form.type == WizardType::Ftp);
}

} // namespace

TEST(WizardLoadTest, EveryKindSavedAsLoadedIsUnchanged)
{
    // Two proxies, one with a login and one with blank credentials, so that the round trip covers
    // a chain, its order and empty fields.
    Inet::ProxyList proxies;
    proxies.push_back({L"first.proxy", 3128, L"user", L"secret"});
    proxies.push_back({L"second.proxy", 8080, L"", L""});
    // The module builds the identifier itself, so the input has the module's own spelling and a
    // difference after saving comes from the wizard's path.
    const std::wstring secureInput =
        Inet::TcpEndpointAddress::CreateResourceIdentifier(L"*", 443, L"all", L"server-cert", Ids({L"peer"})).GetCStr();
    const std::wstring proxiedDestination =
        Inet::TcpEndpointAddress::CreateResourceIdentifier(L"example.com", 443, L"anonymous", Ids({}), proxies)
            .GetCStr();
    const std::wstring upnpInput =
        Korvane::Mods::Upnp::UpnpTcpEndpointAddress::CreateResourceIdentifier(8443, L"server-cert", Ids({L"peer"}))
            .GetCStr();
    const std::wstring serial = CreateSerialResourceIdentifier(L"ttyS1", L"115200", L"7", L"2", L"even", L"none");
    struct Row
    {
        const char* what;
        Korvane::TunnelRule rule;
        WizardType type;
    } rows[] = {
        {"TCP with SSL and two proxies", Tunnel(secureInput, proxiedDestination), WizardType::Tcp},
        {"UDP", Tunnel(L"udp://*:53?adapter=loopback", L"udp://127.0.0.1:5353"), WizardType::Udp},
        {"FTP", Tunnel(L"tcp://*:21?adapter=eth0", L"tcp://ftp.example.com:21", true), WizardType::Ftp},
        {"UPnP TCP with a certificate", Tunnel(upnpInput, L"tcp://127.0.0.1:443"), WizardType::Tcp},
        {"relay destination", Tunnel(L"tcp://*:80?adapter=all", L"routeseek://example.com:80"), WizardType::Tcp},
        {"host-only input on another host", Tunnel(L"tcp://10.9.8.7:2526", L"tcp://127.0.0.1:25"),
         WizardType::Tcp},
        {"pipe", Tunnel(L"pipe://in", L"pipe://out"), WizardType::Pipe},
        {"serial, its input opened", OpenedInputRule(serial, L"serial://ttyS2"), WizardType::Serial},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<NetworkAdapter> adapters = TypicalAdapters();
        RecordingMessages messages;
        // This read must come before the identifiers are captured below, since reading can bring
        // them into the form the modules write. Captured earlier, the text could differ from the
        // saved one without any edit.
        EXPECT_EQ(ReadWizardRule(row.rule, adapters, messages).type, row.type);
        // As the modules write them (reading made the addresses).
        const std::wstring input = row.rule.GetInputs()[0].GetCombinedResourceIdentifier().GetCStr();
        const std::wstring destination = row.rule.GetDestinations()[0].GetCombinedResourceIdentifier().GetCStr();
        // Both the return value and the identifiers are checked: a save that reported no change
        // but altered the text, or the reverse, would fail. A fresh adapter list keeps entries
        // added by the first read out of the second.
        EXPECT_FALSE(SaveAsLoaded(row.rule, TypicalAdapters(), messages));
        EXPECT_EQ(row.rule.GetInputs()[0].GetCombinedResourceIdentifier().GetCStr(), input);
        EXPECT_EQ(row.rule.GetDestinations()[0].GetCombinedResourceIdentifier().GetCStr(), destination);
        // The same recorder served both reads and the save, so a message from any of them fails
        // the row.
        EXPECT_TRUE(messages.errors.empty());
        EXPECT_TRUE(messages.warnings.empty());
    }
}

// Older wizards stored a serial input accepting, which the service never opens: the wizard shows it, and
// saving it unedited writes it back opened, as a change, so that confirming the wizard repairs it.
TEST(WizardLoadTest, AnAcceptingSerialInputIsShownAndSavedOpened)
{
    const std::wstring line = CreateSerialResourceIdentifier(L"/dev/pts/4", L"19200", L"8", L"1", L"odd", L"none");
    const std::wstring otherLine = CreateSerialResourceIdentifier(L"/dev/pts/5", L"9600", L"8", L"1", L"none", L"none");
    // Tunnel builds an accepting input, which is the stored state this test needs.
    Korvane::TunnelRule rule = Tunnel(line, otherLine);
    // Kept to show that the input is altered in place: a replaced endpoint would carry another id.
    const std::wstring uuid = rule.GetInputs()[0].GetUuid().GetCStr();
    std::vector<NetworkAdapter> adapters = TypicalAdapters();
    RecordingMessages messages;
    const WizardForm form = ReadWizardRule(rule, adapters, messages);
    EXPECT_EQ(form.type, WizardType::Serial);
    EXPECT_EQ(form.input.serial.line, L"/dev/pts/4");
    EXPECT_EQ(form.input.serial.baudRate, L"19200");
    EXPECT_EQ(form.input.serial.parity, L"odd");
    EXPECT_EQ(form.destination.serial.line, L"/dev/pts/5");

    // The identifier text is the same before and after, so the reported change comes from the
    // accepting flag alone.
    EXPECT_TRUE(SaveAsLoaded(rule, TypicalAdapters(), messages));
    EXPECT_FALSE(rule.GetInputs()[0].IsCombinedAcceptor());
    EXPECT_EQ(rule.GetInputs()[0].GetCombinedResourceIdentifier().GetCStr(), line);
    EXPECT_EQ(rule.GetInputs()[0].GetUuid().GetCStr(), uuid);
    // The repair happens once. The input is now opened, so a second unedited save finds nothing to
    // change.
    EXPECT_FALSE(SaveAsLoaded(rule, TypicalAdapters(), messages));
    EXPECT_TRUE(messages.errors.empty());

    // Every other kind that does not accept is still not the wizard's: it reads nothing of the input.
    Korvane::TunnelRule pipe = OpenedInputRule(L"pipe://in", L"pipe://out");
    EXPECT_EQ(ReadWizardRule(pipe, adapters, messages).input.pipeName, L"");
    // The port 2526 in the identifier must not reach the form, because a TCP input that does not
    // accept is outside what the wizard reads.
    const WizardForm tcp =
        ReadWizardRule(OpenedInputRule(L"tcp://*:2526?adapter=eth0", L"tcp://h:80"), adapters, messages);
    EXPECT_EQ(tcp.input.port, L"");
}

// A loopback listener stays on loopback after a rename: host-only or in the adapter form, it is written
// with the loopback adapter, which binds 127.0.0.1 alone.
TEST(WizardLoadTest, ALoopbackListenerStaysOnLoopback)
{
    // Three spellings of the same listener. Their ports 2526, 2527 and 2528 share the start "252",
    // so one prefix check below serves all of them.
    for (const wchar_t* input : {L"tcp://127.0.0.1:2526", L"tcp://127.0.0.1:2527?adapter=loopback",
                                 L"tcp://localhost:2528"}) {
        // PrintToString turns the wide text into narrow text that the trace can show.
        SCOPED_TRACE(testing::PrintToString(std::wstring(input)));
        Korvane::TunnelRule rule = Tunnel(input, L"tcp://127.0.0.1:25");
        rule.SetName(L"renamed");
        RecordingMessages messages;
        // The result is not compared, since a host-only input is rewritten to the adapter form and
        // so may count as changed. What matters is the binding that is written.
        SaveAsLoaded(rule, TypicalAdapters(), messages);
        const std::wstring written = rule.GetInputs()[0].GetCombinedResourceIdentifier().GetCStr();
        // Searching backwards from position 0 can match only at the very start, so this is a
        // "starts with" test; a match gives 0.
        EXPECT_EQ(written.rfind(L"tcp://*:252", 0), 0u) << testing::PrintToString(written);
        EXPECT_NE(written.find(L"adapter=loopback"), std::wstring::npos) << testing::PrintToString(written);
    }
}

TEST(WizardLoadTest, AStoredBindingComesBackAsTheEntryThatKeepsIt)
{
    struct Row
    {
        std::wstring host;
        std::wstring adapter;
        WizardBinding binding;
        std::wstring entry;  // the adapter id, or the stored host
    } rows[] = {
        {L"*", L"all", WizardBinding::Adapter, L"all"},
        {L"*", L"", WizardBinding::Adapter, L"all"},
        {L"0.0.0.0", L"", WizardBinding::Adapter, L"all"},
        {L"127.0.0.1", L"", WizardBinding::Adapter, L"loopback"},
        {L"localhost", L"", WizardBinding::Adapter, L"loopback"},
        {L"192.168.2.24", L"", WizardBinding::Adapter, L"eth0"},
        {L"127.0.0.1", L"loopback", WizardBinding::Adapter, L"loopback"},
        {L"*", L"eth0", WizardBinding::Adapter, L"eth0"},
        {L"10.9.8.7", L"", WizardBinding::StoredHost, L"10.9.8.7"},
        {L"127.0.0.2", L"", WizardBinding::StoredHost, L"127.0.0.2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.host + L"?" + row.adapter));
        // A new list for each row, since mapping an unknown adapter adds an entry that would
        // otherwise be seen by later rows.
        std::vector<NetworkAdapter> adapters = TypicalAdapters();
        WizardForm form;
        RecordingMessages messages;
        MapWizardBinding(row.host, row.adapter, adapters, form, messages);
        EXPECT_EQ(form.binding, row.binding);
        // The binding tells which field holds the answer, so the other one is not examined. With
        // at(), an index outside the list, a negative one included, throws and fails the test.
        if (row.binding == WizardBinding::Adapter)
            EXPECT_EQ(adapters.at(form.adapterIndex).id, row.entry);
        else
            EXPECT_EQ(form.storedHost, row.entry);
    }

    // An adapter the list lacks gets its own entry, with the error.
    std::vector<NetworkAdapter> adapters = TypicalAdapters();
    WizardForm form;
    RecordingMessages messages;
    // The rule's own adapter is kept selectable even though the list lacks it, so an unedited save
    // need not move the listener elsewhere. The single error tells the user about it.
    MapWizardBinding(L"*", L"eth9", adapters, form, messages);
    EXPECT_EQ(adapters.at(form.adapterIndex).id, L"eth9");
    EXPECT_EQ(messages.errors.size(), 1u);
}

TEST(WizardLoadTest, TheDestinationFillsOnlyTheFieldsOfTheInputsType)
{
    std::vector<NetworkAdapter> adapters;
    RecordingMessages messages;
    // The input's scheme sets the type. A TCP destination has no pipe name to offer, and its host
    // and port are not copied into the form of a pipe rule either.
    const WizardForm pipe = ReadWizardRule(Tunnel(L"pipe://in", L"tcp://127.0.0.1:80"), adapters, messages);
    EXPECT_EQ(pipe.type, WizardType::Pipe);
    EXPECT_EQ(pipe.input.pipeName, L"in");
    EXPECT_EQ(pipe.destination.pipeName, L"");
    EXPECT_EQ(pipe.host, L"");
    EXPECT_EQ(pipe.destination.port, L"");
    // An empty service list still offers the two fixed entries.
    ASSERT_GE(adapters.size(), 2u);
    // The size is asserted first, because indexing an empty vector would be undefined.
    EXPECT_EQ(adapters[0].id, L"all");

    // A TCP destination under a UDP input still yields its host, which both kinds have, but not
    // its certificate, which UDP has no use for.
    const WizardForm udp = ReadWizardRule(
        Tunnel(L"udp://*:53?adapter=all", L"tcp://127.0.0.1:443?certificate=anonymous"), adapters, messages);
    EXPECT_EQ(udp.type, WizardType::Udp);
    EXPECT_EQ(udp.host, L"127.0.0.1");
    EXPECT_EQ(udp.destination.certificate, L"");

    const WizardForm proxied = ReadWizardRule(Tunnel(L"tcp://*:80?adapter=all", L"tcp://h:80"), adapters, messages);
    EXPECT_FALSE(proxied.useProxy);
    // The recorder is shared by the three reads, so this also shows that a destination of another
    // kind is read without an error.
    EXPECT_TRUE(messages.errors.empty());
}
