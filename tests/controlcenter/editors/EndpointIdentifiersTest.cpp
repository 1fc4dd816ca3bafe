/*
 * Checks the translation between a channel's form fields and the resource identifiers of the
 * Korvane modules, in both directions. BuildIdentifier turns fields into text, ReadChannel turns
 * text into fields, CheckIdentifier reports whether a module refuses the text, and
 * BuildChannelIdentifier also decides whether a loaded channel has changed. Some expected texts
 * are literals and others come from the modules' own builders, so building and reading are not
 * merely tested against each other. Reading may append to the adapter list it is given, and a
 * form's adapter index has meaning just within that list, so a later build needs the same one.
 */
#include "EndpointIdentifiers.h"

#include "EditorFakes.h"
#include "EndpointRoles.h"

#include <Korvane/Endpoint.h>
#include <Korvane/Mods/Inet/TcpEndpointAddress.h>
#include <Korvane/Mods/Inet/UdpEndpointAddress.h>
#include <Korvane/Mods/Routeseek/RouteseekEndpointAddress.h>
#include <Korvane/Mods/Serial/SerialEndpointAddress.h>
#include <Korvane/Mods/Upnp/UpnpEndpointAddress.h>

#include <gtest/gtest.h>

using namespace Editors;
using namespace KorvaneTest;

namespace {

// Fields not set here keep their defaults, which makes this a connecting channel. The port stays
// text as typed, so tests can pass values such as " 80 " or "70000".
ChannelForm Network(NetworkProtocol protocol, const std::wstring& host, const std::wstring& port)
{
    ChannelForm form;
    form.protocol = protocol;
    form.host = host;
    form.port = port;
    return form;
}

// A listener has no host: its identifier carries * and the adapter at the given index, where 0 is
// all, 1 is loopback and 2 is eth0.
ChannelForm Listener(NetworkProtocol protocol, const std::wstring& port, int adapterIndex)
{
    ChannelForm form = Network(protocol, L"", port);
    form.accepting = true;
    form.adapterIndex = adapterIndex;
    return form;
}

// Parity and flow control are given as the form shows them, not as the identifier spells them:
// "RTS/CTS" is written as rts%2Fcts.
ChannelForm SerialForm(const std::wstring& line, const std::wstring& baudRate, const std::wstring& dataBits,
                   const std::wstring& stopBits, const std::wstring& parity, const std::wstring& flowControl)
{
    ChannelForm form;
    form.kind = EndpointKind::Serial;
    form.serial.line = line;
    form.serial.baudRate = baudRate;
    form.serial.dataBits = dataBits;
    form.serial.stopBits = stopBits;
    form.serial.parity = parity;
    form.serial.flowControl = flowControl;
    return form;
}

ChannelForm PipeForm(const std::wstring& name)
{
    ChannelForm form;
    form.kind = EndpointKind::Pipe;
    form.pipeName = name;
    return form;
}

// Works on its own copy of the form, so the caller's form stays as it was. The proxy box is set
// even for an empty cascade, a case that one row needs.
ChannelForm WithProxies(ChannelForm form, ProxyCascade proxies)
{
    form.useProxy = true;
    form.proxies = std::move(proxies);
    return form;
}

// Has a real endpoint parse the text and write it out again, which shows whether the module keeps
// it unchanged. The text must be one the module accepts, so callers check that first.
std::wstring ResourceIdentifierOfAddress(const std::wstring& identifier)
{
    Korvane::Endpoint probe(identifier.c_str(), false);
    return probe.GetCombinedAddress()->GetResourceIdentifier().GetCStr();
}

} // namespace

TEST(BuildIdentifierTest, EachFormIsWhatTheModulesBuildersWrite)
{
    // The slashes of the device path come out as %2F, whereas the pipe name below keeps its
    // slashes as they are.
    const ChannelForm serial = SerialForm(L"/dev/ttyS1", L"9600", L"8", L"1", L"space", L"RTS/CTS");
    const ChannelForm pipe = PipeForm(L"a/b/c");
    ChannelForm upnp = Listener(NetworkProtocol::Tcp, L"8080", 0);
    upnp.binding = BindingKind::RouterMapping;
    // The copy inherits the listening flag and the router binding, so the protocol alone turns
    // upnp_tcp into upnp_udp.
    ChannelForm upnpUdp = upnp;
    upnpUdp.protocol = NetworkProtocol::Udp;
    ChannelForm destinationOnAdapter = Listener(NetworkProtocol::Tcp, L"80", 2);
    destinationOnAdapter.host = L"db.example";
    ChannelForm destinationOnRouter = destinationOnAdapter;
    destinationOnRouter.binding = BindingKind::RouterMapping;
    // The proxy box is ticked but the list is empty, and the identifier then has no proxy part.
    ChannelForm emptyCascade = WithProxies(Network(NetworkProtocol::Tcp, L"db.example", L"5432"), {});
    ChannelForm relay = Network(NetworkProtocol::Tcp, L"db.example", L"5432");
    relay.relay = true;
    ChannelForm secure = Listener(NetworkProtocol::Tcp, L"443", 1);
    secure.certificate = L"server-cert";
    secure.remoteCertificates = {L"client-a"};

    struct Row
    {
        const char* what;
        ChannelForm form;
        EndpointRole role;
        std::wstring identifier;
    } rows[] = {
        {"serial", serial, kDestination,
         L"serial://%2Fdev%2FttyS1?baudrate=9600&databits=8&stopbits=1&parity=space&flowcontrol=rts%2Fcts"},
        {"pipe with slashes", pipe, kInput, L"pipe://a/b/c"},
        {"accepting input on all", Listener(NetworkProtocol::Tcp, L"80", 0), kInput, L"tcp://*:80?adapter=all"},
        {"accepting input on a named adapter", Listener(NetworkProtocol::Tcp, L" 80 ", 2), kInput,
         L"tcp://*:80?adapter=eth0"},
        {"router mapping", upnp, kInput, L"upnp_tcp://*:8080"},
        {"router mapping, UDP", upnpUdp, kInput, L"upnp_udp://*:8080"},
        {"destination never on an adapter", destinationOnAdapter, kDestination, L"tcp://db.example:80"},
        {"destination never on the router", destinationOnRouter, kDestination, L"tcp://db.example:80"},
        {"connecting input", Network(NetworkProtocol::Tcp, L"db.example", L"80"), kInput, L"tcp://db.example:80"},
        {"proxy box with an empty cascade", emptyCascade, kDestination, L"tcp://db.example:5432"},
        {"relay", relay, kDestination, L"routeseek://db.example:5432"},
        {"UDP destination", Network(NetworkProtocol::Udp, L"127.0.0.1", L"53"), kDestination,
         L"udp://127.0.0.1:53"},
        {"UDP listener", Listener(NetworkProtocol::Udp, L"53", 1), kInput, L"udp://*:53?adapter=loopback"},
        {"FTP input never on the router", [&] {
             // The router binding copied from upnp has no effect for the FTP role, so the adapter
             // index decides, and 1 gives loopback. The lambda is called on the spot to supply the
             // altered copy.
             ChannelForm form = upnp;
             form.adapterIndex = 1;
             return form;
         }(),
         kFtpInput, L"tcp://*:8080?adapter=loopback"},
    };
    for (const Row& row : rows) {
        RecordingMessages messages;
        EXPECT_EQ(BuildIdentifier(row.form, row.role, TypicalAdapters(), messages), row.identifier) << row.what;
        EXPECT_TRUE(messages.warnings.empty()) << row.what;
        // The right text is not enough: the module behind the scheme must accept it too, and
        // nullopt means it has nothing to refuse.
        EXPECT_EQ(CheckIdentifier(row.identifier), std::nullopt) << row.what;
    }
    RecordingMessages messages;
    const std::wstring withCertificate = BuildIdentifier(secure, kInput, TypicalAdapters(), messages);
    // rfind from position 0 tests for a prefix. Checking the parts one by one leaves the order of
    // the parameters open.
    EXPECT_EQ(withCertificate.rfind(L"tcp://*:443?", 0), 0u) << withCertificate;
    EXPECT_NE(withCertificate.find(L"adapter=loopback"), std::wstring::npos) << withCertificate;
    EXPECT_NE(withCertificate.find(L"server-cert"), std::wstring::npos) << withCertificate;
}

// The value is clamped, not wrapped: 70000 cut to 16 bits would be port 4464. The single warning
// quotes both the typed and the saved value.
TEST(BuildIdentifierTest, APortBeyondTheRangeIsSavedAs65535WithTheWarning)
{
    RecordingMessages messages;
    EXPECT_EQ(BuildIdentifier(Network(NetworkProtocol::Tcp, L"db.example", L"70000"), kDestination, TypicalAdapters(),
                              messages),
              L"tcp://db.example:65535");
    ASSERT_EQ(messages.warnings.size(), 1u);
    EXPECT_EQ(messages.warnings[0], L"Network port value truncated from \"70000\" to \"65535\".");
}

TEST(BuildIdentifierTest, AProxyWithoutAuthorizationLosesItsStaleCredentials)
{
    // The flag after the port says whether the proxy uses authorization. The first proxy has it
    // off but still holds a user and a password; the second has it on and must keep both.
    const ChannelForm form = WithProxies(Network(NetworkProtocol::Tcp, L"db.example", L"5432"),
                                         {{L"first.example", L"8080", false, L"stale", L"old"},
                                          {L"second.example", L"3128", true, L"user", L"secret"}});
    RecordingMessages messages;
    const std::wstring identifier = BuildIdentifier(form, kDestination, TypicalAdapters(), messages);
    // Credentials left in the text would be read back as an active login, since a proxy with a
    // user name loads with authorization on.
    EXPECT_EQ(identifier.find(L"stale"), std::wstring::npos) << identifier;
    EXPECT_EQ(identifier.find(L"old"), std::wstring::npos) << identifier;

    std::vector<NetworkAdapter> adapters = TypicalAdapters();
    const LoadedChannel loaded = ReadChannel(identifier, false, ChannelForm(), kDestination, adapters, messages);
    const ProxyCascade expected = {{L"first.example", L"8080", false, L"", L""},
                                   {L"second.example", L"3128", true, L"user", L"secret"}};
    EXPECT_EQ(loaded.form.proxies, expected);
    EXPECT_TRUE(loaded.form.useProxy);
}

// Every form the fields build is read back into the same fields by the real modules, and the address
// those modules make writes the same identifier.
TEST(ChannelRoundTripTest, TheModulesReadBackWhatTheFieldsBuilt)
{
    const ChannelForm serial = SerialForm(L"/dev/pts/3", L"115200", L"7", L"2", L"space", L"XON/XOFF");
    const ChannelForm pipe = PipeForm(L"a/b/c");
    // Router mappings use adapter index 0 because their identifier names no adapter. Another index
    // would be lost on the way and the forms would differ.
    ChannelForm upnp = Listener(NetworkProtocol::Udp, L"8080", 0);
    upnp.binding = BindingKind::RouterMapping;
    upnp.certificate.clear();
    ChannelForm upnpSecure = Listener(NetworkProtocol::Tcp, L"8443", 0);
    upnpSecure.binding = BindingKind::RouterMapping;
    upnpSecure.certificate = L"server-cert";
    upnpSecure.remoteCertificates = {L"client-a", L"client-b"};
    ChannelForm secure = Listener(NetworkProtocol::Tcp, L"443", 2);
    secure.certificate = L"server-cert";
    secure.remoteCertificates = {L"client-a", L"client-b"};
    // The credentials a@b:c and p&q%r+s t contain characters that separate the parts of a URL or a
    // query. They come back intact if they are escaped when written and unescaped exactly once
    // when read.
    ChannelForm proxied = WithProxies(Network(NetworkProtocol::Tcp, L"db.example", L"5432"),
                                      {{L"first.example", L"8080", true, L"a@b:c", L"p&q%r+s t"},
                                       {L"second.example", L"3128", false, L"", L""}});
    proxied.certificate = L"client-cert";
    // Proxies and certificate are the same as in the direct form, so the relay flag has to come
    // back from the scheme.
    ChannelForm relayed = proxied;
    relayed.relay = true;
    ChannelForm relay = Network(NetworkProtocol::Tcp, L"relay.example", L"443");
    relay.relay = true;

    struct Row
    {
        const char* what;
        ChannelForm form;
        EndpointRole role;
    } rows[] = {
        {"serial", serial, kDestination},
        {"pipe", pipe, kInput},
        {"router mapping", upnp, kInput},
        {"router mapping with certificates", upnpSecure, kInput},
        {"listener with certificates", secure, kInput},
        {"listener on all", Listener(NetworkProtocol::Tcp, L"80", 0), kInput},
        {"UDP listener", Listener(NetworkProtocol::Udp, L"53", 1), kInput},
        {"UDP destination", Network(NetworkProtocol::Udp, L"127.0.0.1", L"53"), kDestination},
        {"proxies with awkward credentials", proxied, kDestination},
        {"relay through proxies", relayed, kDestination},
        {"relay", relay, kDestination},
    };
    for (const Row& row : rows) {
        RecordingMessages messages;
        std::vector<NetworkAdapter> adapters = TypicalAdapters();
        const std::wstring identifier = BuildIdentifier(row.form, row.role, adapters, messages);
        // A refused identifier ends the test here, because the next line makes a real endpoint
        // from it.
        ASSERT_EQ(CheckIdentifier(identifier), std::nullopt) << row.what;
        EXPECT_EQ(ResourceIdentifierOfAddress(identifier), identifier) << row.what;
        // Reading starts from a default form, so what the row has set must come from the
        // identifier. The accepting flag is the exception: the identifier does not carry it, and
        // it is passed beside the text.
        const LoadedChannel loaded = ReadChannel(identifier, row.form.accepting, ChannelForm(), row.role, adapters,
                                                 messages);
        EXPECT_TRUE(loaded.form == row.form) << row.what << ": " << identifier;
        // The adapters these forms use are in the list already, so reading must not have added an
        // entry.
        EXPECT_EQ(adapters, TypicalAdapters()) << row.what;
        EXPECT_TRUE(messages.errors.empty()) << row.what;
    }
}

// Identifiers as the modules' own builders write them, read into the fields a user sees.
TEST(ReadChannelTest, EachAddressTheModulesMakeFillsItsFields)
{
    using namespace Korvane::Mods;
    const Korvane::Collection<Korvane::BasicString<wchar_t>> remotes = ToCertificateCollection({L"peer-a", L"peer-b"});
    Inet::ProxyList proxies;
    proxies.push_back({L"first.example", 8080, L"", L""});
    proxies.push_back({L"second.example", 3128, L"user", L"secret"});
    // The builder call takes no adapter, so the parameter is appended by hand. The certificates
    // and proxies have already opened the query, hence & and not ?.
    const std::wstring proxiedOnAdapter =
        std::wstring(Inet::TcpEndpointAddress::CreateResourceIdentifier(L"db.example", 5432, L"client-cert", remotes,
                                                                         proxies)
                         .GetCStr()) +
        L"&adapter=eth0";

    ChannelForm tcp = Network(NetworkProtocol::Tcp, L"db.example", L"5432");
    // Reading keeps the adapter even for a connecting destination, although building one leaves it
    // out, so the expected form holds index 2 beside the host.
    tcp.adapterIndex = 2;
    tcp.certificate = L"client-cert";
    tcp.remoteCertificates = {L"peer-a", L"peer-b"};
    // An empty user in the module's list loads as authorization off, a filled one as on, and the
    // numeric ports become text.
    tcp = WithProxies(tcp, {{L"first.example", L"8080", false, L"", L""},
                            {L"second.example", L"3128", true, L"user", L"secret"}});
    ChannelForm relay = Network(NetworkProtocol::Tcp, L"relay.example", L"443");
    relay.relay = true;
    relay.certificate = L"anonymous";
    // The module's builder takes parity and flow control as enumeration values; 4 and 1 in the row
    // below must load as "space" and "XON/XOFF".
    const ChannelForm serial = SerialForm(L"/dev/pts/3", L"19200", L"7", L"2", L"space", L"XON/XOFF");
    ChannelForm upnpTcp = Listener(NetworkProtocol::Tcp, L"8080", 0);
    upnpTcp.binding = BindingKind::RouterMapping;
    upnpTcp.certificate = L"server-cert";
    upnpTcp.remoteCertificates = {L"peer-a", L"peer-b"};
    ChannelForm upnpUdp = Listener(NetworkProtocol::Udp, L"5353", 0);
    upnpUdp.binding = BindingKind::RouterMapping;
    ChannelForm pipe = PipeForm(L"a/b/c");
    // The accepting flag given to ReadChannel reaches the form of a pipe as well, so the expected
    // form has to carry it.
    pipe.accepting = true;

    struct Row
    {
        const char* what;
        std::wstring identifier;
        bool accepting;
        EndpointRole role;
        ChannelForm expected;
    } rows[] = {
        {"TCP on an adapter with certificates and two proxies", proxiedOnAdapter, false, kDestination, tcp},
        {"UDP", Inet::UdpEndpointAddress::CreateResourceIdentifier(L"127.0.0.1", 53).GetCStr(), false, kDestination,
         Network(NetworkProtocol::Udp, L"127.0.0.1", L"53")},
        {"relay", Routeseek::RouteseekEndpointAddress::CreateResourceIdentifier(L"relay.example", 443, L"anonymous", {})
                      .GetCStr(),
         false, kDestination, relay},
        {"serial with parity 4 and flow control 1",
         Serial::SerialEndpointAddress::CreateResourceIdentifier(L"/dev/pts/3", 19200, 7, 2,
                                                                 Serial::SerialEndpointAddress::Parity(4),
                                                                 Serial::SerialEndpointAddress::FlowControl(1))
             .GetCStr(),
         false, kDestination, serial},
        {"upnp_tcp", Upnp::UpnpTcpEndpointAddress::CreateResourceIdentifier(8080, L"server-cert", remotes).GetCStr(),
         true, kInput, upnpTcp},
        {"upnp_udp", Upnp::UpnpUdpEndpointAddress::CreateResourceIdentifier(5353, {}, {}).GetCStr(), true, kInput,
         upnpUdp},
        {"pipe with slashes", L"pipe://a/b/c", true, kInput, pipe},
        {"unknown scheme", L"carrier://pigeon:1", false, kDestination, ChannelForm()},
    };
    for (const Row& row : rows) {
        RecordingMessages messages;
        std::vector<NetworkAdapter> adapters = TypicalAdapters();
        const LoadedChannel loaded =
            ReadChannel(row.identifier, row.accepting, ChannelForm(), row.role, adapters, messages);
        EXPECT_TRUE(loaded.form == row.expected) << row.what << ": " << testing::PrintToString(row.identifier);
        // A channel left at its defaults looks like an ordinary form, so this flag is what sets an
        // unread identifier apart, and the carrier row alone may raise it.
        EXPECT_EQ(loaded.unreadable, std::string(row.what) == "unknown scheme") << row.what;
    }
}

TEST(ReadChannelTest, SerialValuesShowTheirTextsAndUnknownSchemesKeepTheDefaults)
{
    // Both reads share this recorder. The one error counted below belongs to the carrier
    // identifier, so the serial read must not have reported any.
    RecordingMessages messages;
    std::vector<NetworkAdapter> adapters = TypicalAdapters();
    const LoadedChannel serial =
        ReadChannel(L"serial://COM3?baudrate=19200&databits=8&stopbits=1&parity=space&flowcontrol=xon%2Fxoff", false,
                    ChannelForm(), kDestination, adapters, messages);
    EXPECT_EQ(serial.form.kind, EndpointKind::Serial);
    EXPECT_EQ(serial.form.serial.parity, L"space");
    EXPECT_EQ(serial.form.serial.flowControl, L"XON/XOFF");
    EXPECT_EQ(serial.form.serial.baudRate, L"19200");

    ChannelForm defaults;
    defaults.port = L"21";
    const LoadedChannel unknown = ReadChannel(L"carrier://pigeon:1", false, defaults, kDestination, adapters, messages);
    EXPECT_TRUE(unknown.form == defaults);
    // The stored text is kept beside the form, because it could not be rebuilt from the defaults.
    EXPECT_EQ(unknown.identifier, L"carrier://pigeon:1");
    EXPECT_EQ(messages.errors.size(), 1u);
    EXPECT_TRUE(unknown.unreadable);
    EXPECT_FALSE(serial.unreadable);
    // Its defaults (no host) are not checked while untouched; read channels always are.
    EXPECT_FALSE(NeedsFieldChecks(unknown.form, unknown));
    EXPECT_TRUE(NeedsFieldChecks(serial.form, serial));

    // Untouched, the unreadable identifier goes back as it was and counts as unchanged; touched, it is
    // replaced and counts as changed.
    const ChannelIdentifier kept = BuildChannelIdentifier(unknown.form, unknown, true, true, kDestination, adapters,
                                                          messages);
    EXPECT_EQ(kept.text, L"carrier://pigeon:1");
    EXPECT_FALSE(kept.changed);
    ChannelForm edited = unknown.form;
    // One edited field is enough to give up the stored text; the rest of the new address comes
    // from the defaults.
    edited.host = L"db.example";
    const ChannelIdentifier replaced = BuildChannelIdentifier(edited, unknown, true, true, kDestination, adapters,
                                                              messages);
    EXPECT_EQ(replaced.text, L"tcp://db.example:21");
    EXPECT_TRUE(replaced.changed);
    EXPECT_TRUE(NeedsFieldChecks(edited, unknown));
}

TEST(ReadChannelTest, AnFtpChannelReadsOnlyNetworkAddresses)
{
    RecordingMessages messages;
    std::vector<NetworkAdapter> adapters = TypicalAdapters();
    ChannelForm defaults;
    defaults.port = L"21";
    // The FTP role leaves the pipe address unread, so kind and port stay at the defaults. The
    // network address further down does replace them: 21 becomes 2121 and the adapter becomes
    // entry 2.
    const LoadedChannel pipe = ReadChannel(L"pipe://ftp", true, defaults, kFtpInput, adapters, messages);
    EXPECT_EQ(pipe.form.kind, EndpointKind::Network);
    EXPECT_EQ(pipe.form.port, L"21");
    EXPECT_TRUE(pipe.form.pipeName.empty());
    const LoadedChannel tcp = ReadChannel(L"tcp://*:2121?adapter=eth0", true, defaults, kFtpInput, adapters, messages);
    EXPECT_EQ(tcp.form.port, L"2121");
    EXPECT_EQ(tcp.form.adapterIndex, 2);
}

// A listener's binding comes back as an entry that writes the same binding, and an untouched channel
// gives its stored identifier back.
TEST(ListenerBindingTest, TheStoredBindingIsNeverWidened)
{
    struct Row
    {
        std::wstring identifier;
        BindingKind binding;
        int adapterIndex;
        std::wstring storedHost;
        std::wstring afterPortChange;  // the identifier with the port changed to 9
    } rows[] = {
        {L"tcp://*:80?adapter=all", BindingKind::Adapter, 0, L"", L"tcp://*:9?adapter=all"},
        {L"tcp://*:80", BindingKind::Adapter, 0, L"", L"tcp://*:9?adapter=all"},
        {L"tcp://0.0.0.0:80", BindingKind::Adapter, 0, L"", L"tcp://*:9?adapter=all"},
        {L"tcp://127.0.0.1:2525", BindingKind::Adapter, 1, L"", L"tcp://*:9?adapter=loopback"},
        {L"tcp://localhost:80?adapter=all", BindingKind::Adapter, 1, L"", L"tcp://*:9?adapter=loopback"},
        {L"tcp://192.168.2.24:80", BindingKind::Adapter, 2, L"", L"tcp://*:9?adapter=eth0"},
        {L"tcp://*:80?adapter=eth0", BindingKind::Adapter, 2, L"", L"tcp://*:9?adapter=eth0"},
        {L"tcp://127.0.0.2:80", BindingKind::StoredHost, 0, L"127.0.0.2", L"tcp://127.0.0.2:9"},
        {L"udp://10.1.2.3:53?adapter=all", BindingKind::StoredHost, 0, L"10.1.2.3", L"udp://10.1.2.3:9"},
        {L"udp://*:53?adapter=loopback", BindingKind::Adapter, 1, L"", L"udp://*:9?adapter=loopback"},
    };
    for (const Row& row : rows) {
        RecordingMessages messages;
        std::vector<NetworkAdapter> adapters = TypicalAdapters();
        const LoadedChannel loaded = ReadChannel(row.identifier, true, ChannelForm(), kInput, adapters, messages);
        EXPECT_EQ(loaded.form.binding, row.binding) << row.identifier;
        // With a stored host the host names the binding, so the 0 in the table is a filler and is
        // not compared.
        if (row.binding == BindingKind::Adapter) {
            EXPECT_EQ(loaded.form.adapterIndex, row.adapterIndex) << row.identifier;
        }
        EXPECT_EQ(loaded.form.storedHost, row.storedHost) << row.identifier;

        const ChannelIdentifier unchanged =
            BuildChannelIdentifier(loaded.form, loaded, true, true, kInput, adapters, messages);
        EXPECT_EQ(unchanged.text, row.identifier);
        EXPECT_FALSE(unchanged.changed) << row.identifier;

        ChannelForm edited = loaded.form;
        edited.port = L"9";
        const ChannelIdentifier changed = BuildChannelIdentifier(edited, loaded, true, true, kInput, adapters,
                                                                 messages);
        EXPECT_EQ(changed.text, row.afterPortChange);
        EXPECT_TRUE(changed.changed) << row.identifier;
        EXPECT_TRUE(messages.errors.empty()) << row.identifier;
    }
    // The suffix belongs to the displayed entry; the form's storedHost holds the bare address.
    EXPECT_EQ(StoredHostEntryText(L"127.0.0.2"), L"127.0.0.2 (as stored)");
}

TEST(ListenerBindingTest, AnAdapterTheListLacksIsKeptWithItsOwnEntry)
{
    RecordingMessages messages;
    // The typical list has four entries, so usb0 is appended as entry 4 and makes five. Falling
    // back to the entry for all adapters would open the port more widely than the stored endpoint
    // did.
    std::vector<NetworkAdapter> adapters = TypicalAdapters();
    const LoadedChannel loaded = ReadChannel(L"tcp://*:80?adapter=usb0", true, ChannelForm(), kInput, adapters,
                                             messages);
    EXPECT_EQ(loaded.form.binding, BindingKind::Adapter);
    EXPECT_EQ(loaded.form.adapterIndex, 4);
    // Without this stop, a list that had not grown would be read past its end on the next line.
    ASSERT_EQ(adapters.size(), 5u);
    EXPECT_EQ(adapters[4].id, L"usb0");
    EXPECT_EQ(messages.errors.size(), 1u);
    ChannelForm edited = loaded.form;
    edited.port = L"81";
    // Index 4 exists just in the list that ReadChannel extended, so a fresh typical list would not
    // do here.
    EXPECT_EQ(BuildIdentifier(edited, kInput, adapters, messages), L"tcp://*:81?adapter=usb0");
}

TEST(ChannelChangeTest, ChangesAreDecidedOnTheExactIdentifier)
{
    RecordingMessages messages;
    std::vector<NetworkAdapter> adapters = TypicalAdapters();
    const LoadedChannel loaded =
        ReadChannel(L"tcp://db.example:80", false, ChannelForm(), kDestination, adapters, messages);
    // The two flags say whether the endpoint was combined when loaded and whether it will be when
    // saved. Going from one to the other is a change even if the text is the same. Host names
    // ignore case in DNS, but DB.example still counts as changed because the texts are compared
    // exactly.
    struct Row
    {
        const char* what;
        std::wstring host;
        bool wasCombined;
        bool willBeCombined;
        bool changed;
    } rows[] = {
        {"untouched", L"db.example", true, true, false},
        {"combined to split", L"db.example", true, false, true},
        {"split to combined", L"db.example", false, true, true},
        {"host case", L"DB.example", true, true, true},
    };
    for (const Row& row : rows) {
        ChannelForm form = loaded.form;
        form.host = row.host;
        EXPECT_EQ(BuildChannelIdentifier(form, loaded, row.wasCombined, row.willBeCombined, kDestination, adapters,
                                         messages)
                      .changed,
                  row.changed)
            << row.what;
    }
    // Nothing was read into this channel, so it counts as changed although its form is just as
    // blank; otherwise a new endpoint could pass for an untouched one.
    const LoadedChannel fresh;
    EXPECT_TRUE(BuildChannelIdentifier(ChannelForm(), fresh, true, true, kDestination, adapters, messages).changed)
        << "a new channel";
}

TEST(CheckIdentifierTest, WhatTheModulesRefuseComesBackWithTheirText)
{
    const std::wstring refused[] = {
        L"upnp_tcp://*:0",
        L"tcp://db.example:80?proxy=http%3A%2F%2Fproxy.example%3A0",
        L"pipe://caf\u00e9",
    };
    for (const std::wstring& identifier : refused) {
        const std::optional<std::wstring> reason = CheckIdentifier(identifier);
        // The reason is dereferenced on the next line, which is undefined for an empty optional.
        ASSERT_TRUE(reason.has_value()) << identifier;
        EXPECT_FALSE(reason->empty()) << identifier;
    }
    // The proxy form as the builder writes it, with port 0.
    const ChannelForm proxied =
        WithProxies(Network(NetworkProtocol::Tcp, L"db.example", L"80"), {{L"proxy.example", L"0", false, L"", L""}});
    RecordingMessages messages;
    // Building does not turn a proxy on port 0 away; the refusal comes from CheckIdentifier, so
    // built text has to pass through it before it is saved.
    EXPECT_TRUE(CheckIdentifier(BuildIdentifier(proxied, kDestination, TypicalAdapters(), messages)).has_value());
    // The same name with a plain e is accepted, which ties the refusal above to the accented
    // letter.
    EXPECT_EQ(CheckIdentifier(L"pipe://cafe"), std::nullopt);
}
