/*
 * Exercises the endpoint dialog's logic without a window: defaults taken from settings templates,
 * loading a stored endpoint into form fields, choosing the rows to show, and confirming the edited
 * form into a rule endpoint. DialogRun carries one such pass. Load fills a form and keeps the
 * loaded state beside it, the test edits the form, and Confirm hands over both and answers
 * Unchanged, Committed or Refused. Settings and messages are fakes held by the run, so tests can
 * also check which templates were written and which warnings appeared. Load has to come before
 * Confirm, which relies on the loaded state and adapter list.
 */
#include "EndpointEditing.h"

#include "AdapterList.h"

#include "EditorFakes.h"
#include "EndpointRoles.h"
#include "RuleListeners.h"

#include <Korvane/Mods/Inet/TcpEndpointAddress.h>

#include <gtest/gtest.h>

#include <map>

using namespace Editors;
using namespace KorvaneTest;

namespace {

Korvane::RuleEndpoint Combined(const wchar_t* identifier, bool accepting)
{
    return Korvane::RuleEndpoint(identifier, accepting);
}

// Flattens each pre-listener to name=param in stored order, so one vector comparison covers names,
// parameters and order. An empty parameter leaves the bare "Tunnel/Ftp/Passive=".
std::vector<std::wstring> PreListenerNames(const Korvane::RuleEndpoint& endpoint)
{
    std::vector<std::wstring> names;
    for (uint32_t i = 0; i < endpoint.GetPreListeners().GetSize(); ++i)
        names.push_back(std::wstring(endpoint.GetPreListeners()[i].name.GetCStr()) + L"=" +
                        endpoint.GetPreListeners()[i].param.GetCStr());
    return names;
}

// One dialog run: load, let the test change the fields, confirm.
struct DialogRun
{
    explicit DialogRun(const EndpointRole& dialogRole) : role(dialogRole) {}

    EndpointRole role;
    MemorySettings settings;
    RecordingMessages messages;
    // Loading may append an entry for an adapter the list lacks, so the run owns its list and
    // Confirm resolves the form's adapter index against the same one.
    std::vector<NetworkAdapter> adapters = TypicalAdapters();
    LoadedEndpoint loaded;
    EndpointForm form;

    void Load(const Korvane::RuleEndpoint* endpoint)
    {
        loaded = LoadEndpoint(endpoint, role, settings, adapters, messages);
        // The form is a copy, so a test's edits leave the loaded state as it was read, and Confirm
        // can tell an untouched channel from an edited one.
        form = loaded.form;
    }
    ConfirmResult Confirm(Korvane::RuleEndpoint& working)
    {
        return ConfirmEndpoint(form, loaded, role, adapters, working, settings, messages);
    }
};

} // namespace

TEST(EndpointDefaultsTest, TemplatesChooseTypeProtocolAndRoles)
{
    // Texts that name neither UDP, pipe nor serial end as a TCP network endpoint, among them UPnP,
    // FTP and the empty text.
    struct Row
    {
        std::wstring type;
        EndpointKind kind;
        NetworkProtocol protocol;
    } rows[] = {
        {L"TCP", EndpointKind::Network, NetworkProtocol::Tcp}, {L"UDP", EndpointKind::Network, NetworkProtocol::Udp},
        {L"UPnP", EndpointKind::Network, NetworkProtocol::Tcp}, {L"FTP", EndpointKind::Network, NetworkProtocol::Tcp},
        {L"pipe", EndpointKind::Pipe, NetworkProtocol::Tcp},    {L"serial", EndpointKind::Serial, NetworkProtocol::Tcp},
        {L"tcp", EndpointKind::Network, NetworkProtocol::Tcp},  {L"", EndpointKind::Network, NetworkProtocol::Tcp},
    };
    for (const Row& row : rows) {
        MemorySettings settings;
        settings.texts[kDestinationTypeTemplateKey] = row.type;
        // The input key holds another type, so a destination that read it by mistake would come
        // out as serial and fail all rows but the serial one.
        settings.texts[kInputTypeTemplateKey] = L"serial";
        const EndpointForm form = DefaultEndpointForm(kDestination, settings);
        EXPECT_EQ(form.read.kind, row.kind) << row.type;
        EXPECT_EQ(form.write.kind, row.kind) << row.type;
        EXPECT_EQ(form.read.protocol, row.protocol) << row.type;
        EXPECT_TRUE(form.read.accepting);
        EXPECT_FALSE(form.write.accepting);
        EXPECT_TRUE(form.read.port.empty());
    }

    // Acceptor texts are matched exactly: "Writer" with a capital is not "writer" and falls back
    // to the reader, as the empty text does. With "none" neither channel listens.
    struct AcceptorRow
    {
        std::wstring acceptor;
        bool read;
        bool write;
    } acceptors[] = {{L"reader", true, false}, {L"writer", false, true}, {L"none", false, false},
                     {L"Writer", true, false}, {L"", true, false}};
    for (const AcceptorRow& row : acceptors) {
        MemorySettings settings;
        settings.texts[kAcceptorTemplateKey] = row.acceptor;
        settings.texts[kInputTypeTemplateKey] = L"UDP";
        const EndpointForm input = DefaultEndpointForm(kInput, settings);
        EXPECT_EQ(input.read.accepting, row.read) << row.acceptor;
        EXPECT_EQ(input.write.accepting, row.write) << row.acceptor;
        EXPECT_EQ(input.read.protocol, NetworkProtocol::Udp);
        // The same settings, with UDP as the type, serve the FTP role, which must still start as a
        // listening TCP channel on port 21.
        const EndpointForm ftp = DefaultEndpointForm(kFtpInput, settings);
        EXPECT_TRUE(ftp.read.accepting) << "FTP ignores the templates";
        EXPECT_FALSE(ftp.write.accepting);
        EXPECT_EQ(ftp.read.protocol, NetworkProtocol::Tcp);
        EXPECT_EQ(ftp.read.port, L"21");
    }
}

TEST(LoadEndpointTest, CombinedAndSplitEndpointsFillTheirChannels)
{
    DialogRun combined{kInput};
    const Korvane::RuleEndpoint accepting = Combined(L"tcp://*:80?adapter=eth0", true);
    combined.Load(&accepting);
    EXPECT_FALSE(combined.form.split);
    EXPECT_TRUE(combined.form.read.accepting);
    // eth0 is entry 2 of the typical adapters, after the entries for all adapters and loopback.
    EXPECT_EQ(combined.form.read.adapterIndex, 2);
    EXPECT_FALSE(combined.form.write.accepting) << "the writing channel keeps its defaults";

    DialogRun ftp{kFtpInput};
    const Korvane::RuleEndpoint connecting = Combined(L"tcp://127.0.0.1:2121", false);
    ftp.Load(&connecting);
    EXPECT_TRUE(ftp.form.read.accepting) << "an FTP input always listens";

    for (const auto acceptor : {Korvane::Endpoint::ACCEPTOR_READER, Korvane::Endpoint::ACCEPTOR_WRITER}) {
        DialogRun split{kInput};
        // A pipe on the reading side and UDP on the writing side make swapped channels visible.
        // The acceptor sets the listening flag of one side and leaves the other connecting.
        const Korvane::RuleEndpoint endpoint(L"pipe://in", L"udp://127.0.0.1:53", acceptor);
        split.Load(&endpoint);
        EXPECT_TRUE(split.form.split);
        EXPECT_EQ(split.form.read.kind, EndpointKind::Pipe);
        EXPECT_EQ(split.form.read.pipeName, L"in");
        EXPECT_EQ(split.form.write.protocol, NetworkProtocol::Udp);
        EXPECT_EQ(split.form.read.accepting, acceptor == Korvane::Endpoint::ACCEPTOR_READER);
        EXPECT_EQ(split.form.write.accepting, acceptor == Korvane::Endpoint::ACCEPTOR_WRITER);

        // An FTP dialog has no split form, so the same endpoint loads as combined. Its reading
        // side is a pipe, which an FTP channel does not read, and the fields stay at the defaults.
        DialogRun ftpSplit{kFtpDestination};
        ftpSplit.Load(&endpoint);
        EXPECT_FALSE(ftpSplit.form.split);
        EXPECT_EQ(ftpSplit.form.read.port, L"21");
        EXPECT_TRUE(ftpSplit.form.read.pipeName.empty());
    }
}

TEST(VisibleRowsTest, RowsFollowTypeProtocolRoleAndDialog)
{
    ChannelForm tcp;
    ChannelForm udp;
    udp.protocol = NetworkProtocol::Udp;
    ChannelForm listening = tcp;
    listening.accepting = true;
    // Copied from the listening form, so accepting stays set: the external IP row appears for an
    // input that listens through the router, and not for FTP or a destination.
    ChannelForm router = listening;
    router.binding = BindingKind::RouterMapping;
    ChannelForm pipe;
    pipe.kind = EndpointKind::Pipe;
    ChannelForm serial;
    serial.kind = EndpointKind::Serial;

    // A listening input shows the adapter, while a connecting input or a network destination shows
    // the host, even if the destination's form says accepting. FTP roles hide the type, protocol
    // and action rows, and UDP hides SSL, proxies and relay.
    struct Row
    {
        const char* what;
        ChannelForm form;
        EndpointRole role;
        // type protocol tcpAction udpAction adapter host port externalIp pipeName serial ssl proxyAndRelay
        ChannelRows rows;
    } table[] = {
        {"connecting input", tcp, kInput, {true, true, true, false, false, true, true, false, false, false, true, true}},
        {"listening input", listening, kInput,
         {true, true, true, false, true, false, true, false, false, false, true, false}},
        {"router entry", router, kInput, {true, true, true, false, true, false, true, true, false, false, true, false}},
        {"router entry, FTP", router, kFtpInput,
         {false, false, false, false, true, false, true, false, false, false, true, false}},
        {"destination", listening, kDestination,
         {true, true, false, false, false, true, true, false, false, false, true, true}},
        {"destination on the router entry", router, kDestination,
         {true, true, false, false, false, true, true, false, false, false, true, true}},
        {"UDP input", udp, kInput, {true, true, false, true, false, true, true, false, false, false, false, false}},
        {"FTP destination", tcp, kFtpDestination,
         {false, false, false, false, false, true, true, false, false, false, true, true}},
        {"pipe input", pipe, kInput, {true, false, true, false, false, false, false, false, true, false, false, false}},
        {"serial destination", serial, kDestination,
         {true, false, false, false, false, false, false, false, false, true, false, false}},
    };
    for (const Row& row : table) {
        const ChannelRows rows = VisibleRows(row.form, row.role);
        // Both arrays follow the order of the table's braces, so the index in a failure message
        // names the field: 4 is the adapter, 7 the external IP. A new flag has to be added to both
        // arrays or it goes unchecked.
        const bool actual[] = {rows.type,     rows.protocol,   rows.tcpAction, rows.udpAction,
                               rows.adapter,  rows.host,       rows.port,      rows.externalIp,
                               rows.pipeName, rows.serial,     rows.ssl,       rows.proxyAndRelay};
        const bool expected[] = {row.rows.type,     row.rows.protocol, row.rows.tcpAction, row.rows.udpAction,
                                 row.rows.adapter,  row.rows.host,     row.rows.port,      row.rows.externalIp,
                                 row.rows.pipeName, row.rows.serial,   row.rows.ssl,       row.rows.proxyAndRelay};
        for (std::size_t i = 0; i < std::size(actual); ++i)
            EXPECT_EQ(actual[i], expected[i]) << row.what << ", row " << i;
    }
    // Even a form marked as split shows no writing channel in an FTP dialog, which also hides the
    // row for the separation.
    EndpointForm split;
    split.split = true;
    EXPECT_TRUE(ShowsWritingChannel(split, kInput));
    EXPECT_FALSE(ShowsWritingChannel(split, kFtpInput));
    EXPECT_FALSE(ShowsSeparationRow(kFtpDestination));
    EXPECT_TRUE(ShowsSeparationRow(kDestination));
}

TEST(ConfirmEndpointTest, AnUntouchedEndpointStaysAsItWasAndWritesNoTemplate)
{
    for (const wchar_t* identifier : {L"tcp://127.0.0.1:2525", L"tcp://127.0.0.1:5432", L"tcp://*:80?adapter=all",
                                      L"carrier://pigeon:1"}) {
        DialogRun run{kInput};
        Korvane::RuleEndpoint working = Combined(identifier, true);
        run.Load(&working);
        EXPECT_EQ(run.Confirm(working), ConfirmResult::Unchanged) << identifier;
        EXPECT_STREQ(working.GetCombinedResourceIdentifier().GetCStr(), identifier);
        EXPECT_TRUE(working.IsCombinedAcceptor());
        EXPECT_TRUE(run.settings.written.empty()) << identifier;
    }
}

TEST(ConfirmEndpointTest, ChangesOfFormAcceptorOrAddressCommit)
{
    struct Row
    {
        const char* what;
        // A plain function pointer, so the lambdas in the rows must not capture anything.
        void (*change)(EndpointForm&);
        const wchar_t* combined;   // expected combined identifier, or null for split
        bool acceptor;
    } rows[] = {
        {"role only", [](EndpointForm& form) { form.read.accepting = false; }, L"tcp://db.example:80", false},
        {"port", [](EndpointForm& form) { form.read.port = L"81"; }, L"tcp://db.example:81", true},
        {"combined to split, same address", [](EndpointForm& form) { form.split = true; }, nullptr, true},
    };
    for (const Row& row : rows) {
        DialogRun run{kDestination};
        Korvane::RuleEndpoint working = Combined(L"tcp://db.example:80", true);
        run.Load(&working);
        row.change(run.form);
        EXPECT_EQ(run.Confirm(working), ConfirmResult::Committed) << row.what;
        if (row.combined) {
            EXPECT_STREQ(working.GetCombinedResourceIdentifier().GetCStr(), row.combined) << row.what;
            // The endpoint was stored as accepting, but the destination role clears that flag on
            // commit, also in the port row, which does not touch the role.
            EXPECT_FALSE(working.IsCombinedAcceptor()) << "a destination never accepts";
        } else {
            EXPECT_FALSE(working.IsCombined());
            EXPECT_STREQ(working.GetReadResourceIdentifier().GetCStr(), L"tcp://db.example:80");
        }
    }
}

// What the builders write but a module refuses keeps the dialog open with that module's own text.
TEST(ConfirmEndpointTest, AnIdentifierTheModuleRefusesKeepsTheDialogOpen)
{
    // The proxy row takes its expected text from the module's own builder, which wants the port as
    // a number where the form holds text.
    Korvane::Mods::Inet::ProxyList portZero;
    portZero.push_back({L"proxy.example", 0, L"", L""});
    struct Row
    {
        const char* what;
        void (*change)(EndpointForm&);
        std::wstring built;
    } rows[] = {
        {"router mapping on port 0",
         [](EndpointForm& form) {
             // The loaded endpoint already listens, so binding and port are enough to produce a
             // router mapping.
             form.read.binding = BindingKind::RouterMapping;
             form.read.port = L"0";
         },
         L"upnp_tcp://*:0"},
        {"proxy on port 0",
         [](EndpointForm& form) {
             // The loaded channel listens, so it must be turned to connecting before host and
             // proxies count. Its port 80 stays, which is why the expected identifier is built
             // with 80.
             form.read.accepting = false;
             form.read.host = L"db.example";
             form.read.useProxy = true;
             form.read.proxies = {{L"proxy.example", L"0", false, L"", L""}};
         },
         Korvane::Mods::Inet::TcpEndpointAddress::CreateResourceIdentifier(L"db.example", 80, {}, {}, portZero)
             .GetCStr()},
        {"pipe name with a non-ASCII letter",
         [](EndpointForm& form) {
             form.read.kind = EndpointKind::Pipe;
             form.read.pipeName = L"caf\u00e9";
         },
         L"pipe://caf\u00e9"},
        {"the writing channel of a split endpoint",
         [](EndpointForm& form) {
             // The reading channel stays valid here. The writing side alone must stop the whole
             // commit, so both have to be checked before the working endpoint is replaced.
             form.split = true;
             form.write.kind = EndpointKind::Pipe;
             form.write.pipeName = L"caf\u00e9";
         },
         L"pipe://caf\u00e9"},
    };
    for (const Row& row : rows) {
        DialogRun run{kInput};
        Korvane::RuleEndpoint working = Combined(L"tcp://*:80?adapter=all", true);
        run.Load(&working);
        row.change(run.form);
        EXPECT_EQ(run.Confirm(working), ConfirmResult::Refused) << row.what;
        // Comparing the whole vector demands exactly one warning, so a second or a differently
        // worded message fails too.
        EXPECT_EQ(run.messages.warnings, std::vector<std::wstring>{ModulesRefusal(row.built)}) << row.what;
        // A refusal leaves the endpoint and the templates as they were, with no half-applied edit
        // when the user corrects the fields and confirms again.
        EXPECT_TRUE(working.IsCombined()) << row.what;
        EXPECT_STREQ(working.GetCombinedResourceIdentifier().GetCStr(), L"tcp://*:80?adapter=all") << row.what;
        EXPECT_TRUE(run.settings.written.empty()) << row.what;
    }
}

TEST(ConfirmEndpointTest, TheDataLogRecordsFollowTheBoxAndFolder)
{
    // Two file loggers stand around an unrelated FTP listener, which shows which record an edit
    // touches and whether the order survives.
    const auto withListeners = [] {
        Korvane::RuleEndpoint endpoint = Combined(L"tcp://127.0.0.1:21", true);
        endpoint.GetPreListeners().Append({L"TrafficLogger/File", L"/var/log/a"});
        endpoint.GetPreListeners().Append({L"Tunnel/Ftp/Passive", L""});
        endpoint.GetPreListeners().Append({L"TrafficLogger/File", L"/var/log/b"});
        return endpoint;
    };
    // Turning the log off removes both logger records and keeps the FTP listener. A new folder
    // rewrites just the first record, so /var/log/b stays in third place. Turning it on adds one
    // record.
    struct Row
    {
        const char* what;
        bool fromLogged;
        bool enabled;
        std::wstring folder;
        std::vector<std::wstring> listeners;
    } rows[] = {
        {"turned off", true, false, L"/var/log/a", {L"Tunnel/Ftp/Passive="}},
        {"new folder", true, true, L"/srv/log",
         {L"TrafficLogger/File=/srv/log", L"Tunnel/Ftp/Passive=", L"TrafficLogger/File=/var/log/b"}},
        {"turned on", false, true, L"/srv/log", {L"TrafficLogger/File=/srv/log"}},
    };
    for (const Row& row : rows) {
        DialogRun run{kFtpInput};
        Korvane::RuleEndpoint working = row.fromLogged ? withListeners() : Combined(L"tcp://127.0.0.1:21", true);
        run.Load(&working);
        EXPECT_EQ(run.form.logEnabled, row.fromLogged);
        run.form.logEnabled = row.enabled;
        run.form.logFolder = row.folder;
        EXPECT_EQ(run.Confirm(working), ConfirmResult::Committed) << row.what;
        EXPECT_EQ(PreListenerNames(working), row.listeners) << row.what;
        // The listeners alone make this a commit. The address must keep its stored form and not be
        // rewritten as the loopback adapter entry.
        EXPECT_STREQ(working.GetCombinedResourceIdentifier().GetCStr(), L"tcp://127.0.0.1:21") << row.what;
    }
}

TEST(ConfirmEndpointTest, TemplatesRecordTheTypeAndTheInputsRole)
{
    // A combined endpoint records the reading channel's type, so Serial on the unused writing
    // channel does not count. A split one records a type when both sides agree; Pipe with Serial
    // leaves both type keys out. An input also sets the destination's type key, whereas a
    // destination sets neither the input's key nor the acceptor.
    struct Row
    {
        const char* what;
        EndpointRole role;
        EndpointKind readKind;
        EndpointKind writeKind;
        bool split;
        std::map<std::string, std::wstring> written;
    } rows[] = {
        {"input, one endpoint", kInput, EndpointKind::Pipe, EndpointKind::Serial, false,
         {{kDestinationTypeTemplateKey, L"pipe"}, {kInputTypeTemplateKey, L"pipe"}, {kAcceptorTemplateKey, L"reader"}}},
        {"input, split types differ", kInput, EndpointKind::Pipe, EndpointKind::Serial, true,
         {{kAcceptorTemplateKey, L"reader"}}},
        {"input, split types equal", kInput, EndpointKind::Network, EndpointKind::Network, true,
         {{kDestinationTypeTemplateKey, L"TCP"}, {kInputTypeTemplateKey, L"TCP"}, {kAcceptorTemplateKey, L"reader"}}},
        {"destination", kDestination, EndpointKind::Serial, EndpointKind::Serial, false,
         {{kDestinationTypeTemplateKey, L"serial"}}},
        {"FTP destination", kFtpDestination, EndpointKind::Network, EndpointKind::Network, false,
         {{kDestinationTypeTemplateKey, L"FTP"}}},
    };
    for (const Row& row : rows) {
        DialogRun run{row.role};
        run.Load(nullptr);
        run.form.read.kind = row.readKind;
        run.form.write.kind = row.writeKind;
        // Both channels get the pipe name, host and port whatever their kind, so that each row
        // builds an accepted identifier and the confirm reaches the templates.
        run.form.read.pipeName = run.form.write.pipeName = L"p";
        run.form.read.host = run.form.write.host = L"127.0.0.1";
        run.form.read.port = run.form.write.port = L"1";
        run.form.split = row.split;
        Korvane::RuleEndpoint working;
        EXPECT_EQ(run.Confirm(working), ConfirmResult::Committed) << row.what;
        // The whole map is compared, so an extra key fails as well. The FTP role records FTP,
        // although its channel is a TCP one.
        EXPECT_EQ(run.settings.texts, row.written) << row.what;
    }
}

TEST(CheckEndpointAdapterTest, WarnsOnceForTheFirstNetworkSideOnAnInactiveAdapter)
{
    // With wlan0 on both sides the check gives one warning, not two. A pipe on the reading side
    // has no adapter, so the check goes on to the writing side. eth0 is active and db.example
    // names no adapter, so neither warns.
    struct Row
    {
        Korvane::RuleEndpoint endpoint;
        bool warns;
    } rows[] = {
        {Combined(L"tcp://*:80?adapter=wlan0", true), true},
        {Korvane::RuleEndpoint(L"tcp://*:80?adapter=wlan0", L"udp://*:53?adapter=wlan0",
                               Korvane::Endpoint::ACCEPTOR_READER),
         true},
        {Korvane::RuleEndpoint(L"pipe://in", L"udp://*:53?adapter=wlan0", Korvane::Endpoint::ACCEPTOR_NONE), true},
        {Combined(L"tcp://*:80?adapter=eth0", true), false},
        {Combined(L"tcp://db.example:80", false), false},
        {Combined(L"pipe://in", true), false},
    };
    for (const Row& row : rows) {
        RecordingMessages messages;
        EXPECT_EQ(CheckEndpointAdapter(row.endpoint, TypicalAdapters(), messages), row.warns)
            << row.endpoint.GetCombinedResourceIdentifier().GetCStr();
        EXPECT_EQ(messages.warnings,
                  row.warns ? std::vector<std::wstring>{kSelectedInactiveAdapterMessage} : std::vector<std::wstring>{});
    }
}
