/*
 * Covers the last stage of the wizard, from a filled form to a stored rule. CheckWizardIdentifiers
 * returns the reason when a module would refuse an identifier built from the form, and nothing
 * otherwise. SaveWizardRule writes the endpoints, returns whether the rule changed, and warns when
 * the chosen adapter is inactive. The form's adapter index refers to the list passed along with
 * it, so a test that saves builds that list with DialogAdapterList.
 */
#include "WizardSave.h"

#include "AdapterList.h"
#include "RuleListeners.h"
#include "WizardLoad.h"
#include "WizardRule.h"

#include "EditorFakes.h"
#include "WizardTesting.h"

#include <Korvane/Mods/Inet/TcpEndpointAddress.h>

#include <gtest/gtest.h>

using namespace Editors;
using namespace KorvaneTest;

namespace {

WizardForm Tcp(WizardBinding binding, int adapterIndex, const wchar_t* inputPort)
{
    WizardForm form;
    form.binding = binding;
    form.adapterIndex = adapterIndex;
    form.input.port = inputPort;
    form.host = L"127.0.0.1";
    form.destination.port = L"8080";
    return form;
}

} // namespace

// What the service would refuse keeps the wizard open with the module's own reason.
TEST(WizardSaveTest, IdentifiersTheModulesRefuseAreNamedBeforeSaving)
{
    WizardForm proxied = Tcp(WizardBinding::Adapter, 1, L"80");
    proxied.useProxy = true;
    proxied.proxies = {{L"proxy.local", L"0", false, L"", L""}};
    // Copied after the proxy has been added, so the bad entry is still in the form and only the
    // box differs. The check must then ignore the proxy list.
    WizardForm unticked = proxied;
    unticked.useProxy = false;
    WizardForm pipe;
    pipe.type = WizardType::Pipe;
    pipe.input.pipeName = L"in";
    pipe.destination.pipeName = L"out";
    // The same proxy in the module's own type, with a numeric port, used below to build the
    // identifier that the wizard is expected to produce from the text "0".
    Korvane::Mods::Inet::ProxyList portZero;
    portZero.push_back({L"proxy.local", 0, L"", L""});
    struct Row
    {
        const char* what;
        WizardForm form;
        std::wstring refused;  // the identifier the module refuses, if any
    } rows[] = {
        {"adapter input", Tcp(WizardBinding::Adapter, 1, L"80"), L""},
        {"router mapping", Tcp(WizardBinding::RouterMapping, 0, L"8080"), L""},
        {"router mapping on port 0", Tcp(WizardBinding::RouterMapping, 0, L"0"), L"upnp_tcp://*:0"},
        {"proxy port 0", proxied,
         Korvane::Mods::Inet::TcpEndpointAddress::CreateResourceIdentifier(L"127.0.0.1", 8080, {}, {}, portZero)
             .GetCStr()},
        {"proxy port 0, box cleared", unticked, L""},
        {"pipes", pipe, L""},
    };
    for (const Row& row : rows) {
        const std::optional<std::wstring> refusal = CheckWizardIdentifiers(row.form, TypicalAdapters());
        // An empty expected identifier means no refusal. The reason is compared only when there is
        // one, so a missing refusal fails here without reading an empty optional.
        EXPECT_EQ(refusal.has_value(), !row.refused.empty()) << row.what;
        if (refusal) {
            // The text shown must be the module's reason for this very identifier, which also
            // proves that the form was turned into the expected one.
            EXPECT_EQ(*refusal, ModulesRefusal(row.refused)) << row.what;
        }
    }
}

TEST(WizardSaveTest, SavingWritesTheFieldsAndWarnsOfAnInactiveAdapter)
{
    FakeEditorService service;
    service.adapters = TypicalAdapters();
    // The dialog's list, not the service's, is what the form's indexes count in.
    const std::vector<NetworkAdapter> adapters = DialogAdapterList(service.adapters);

    Korvane::TunnelRule rule = OneToOneRule(L"tcp://*:80?adapter=all", L"tcp://127.0.0.1:8080");
    // Kept so that the check after saving can tell an updated endpoint from a replacement, which
    // would have a new id.
    const std::wstring inputUuid = rule.GetInputs()[0].GetUuid().GetCStr();
    RecordingMessages messages;
    // Entry 3 of the dialog's list is the inactive wlan0.
    EXPECT_TRUE(SaveWizardRule(rule, Tcp(WizardBinding::Adapter, 3, L"80"), adapters, service, messages));
    EXPECT_EQ(std::wstring(rule.GetInputs()[0].GetCombinedResourceIdentifier().GetCStr()),
              L"tcp://*:80?adapter=wlan0");
    EXPECT_EQ(std::wstring(rule.GetInputs()[0].GetUuid().GetCStr()), inputUuid);
    EXPECT_EQ(messages.warnings, std::vector<std::wstring>{kInactiveAdapterMessage});

    // The same fields again: nothing changes, and the warning comes again.
    EXPECT_FALSE(SaveWizardRule(rule, Tcp(WizardBinding::Adapter, 3, L"80"), adapters, service, messages));
    // The recorder still holds the first warning, so a count of two means that the second save
    // warned again. The warning depends on the chosen adapter and not on whether anything changed.
    EXPECT_EQ(messages.warnings.size(), 2u);

    // FTP marks both sides; an active adapter gives no warning.
    WizardForm ftp = Tcp(WizardBinding::Adapter, 2, L"21");
    ftp.type = WizardType::Ftp;
    // A separate recorder, because the first one already holds two warnings.
    RecordingMessages quiet;
    EXPECT_TRUE(SaveWizardRule(rule, ftp, adapters, service, quiet));
    EXPECT_TRUE(IsFtpTunnel(rule));
    // The FTP mark must not count as one of the extras that make IsWizardRule refuse a rule, or
    // the wizard could not reopen what it has just saved.
    EXPECT_TRUE(IsWizardRule(rule));
    EXPECT_TRUE(quiet.warnings.empty());
}

// An edited TCP rule switched to UDP: no certificate survives on either side, and both endpoints stay the
// same endpoints.
TEST(WizardSaveTest, SwitchingAnEditedTcpRuleToUdpDropsTheCertificatesAndKeepsTheEndpoints)
{
    FakeEditorService service;
    service.adapters = TypicalAdapters();
    // Not const, because reading the rule may add entries to it; the save below has to use the
    // same list.
    std::vector<NetworkAdapter> adapters = DialogAdapterList(service.adapters);
    Korvane::TunnelRule rule = OneToOneRule(L"tcp://*:80?adapter=loopback&certificate=anonymous",
                                            L"tcp://127.0.0.1:443?certificate=anonymous");
    const std::wstring inputUuid = rule.GetInputs()[0].GetUuid().GetCStr();
    const std::wstring destinationUuid = rule.GetDestinations()[0].GetUuid().GetCStr();
    RecordingMessages messages;
    WizardForm form = ReadWizardRule(rule, adapters, messages);
    ASSERT_EQ(form.type, WizardType::Tcp);
    // Proves that the certificate reached the form. Without this, its absence after saving would
    // show nothing.
    ASSERT_FALSE(form.destination.certificate.empty());
    // Only the type is switched. The certificate stays in the form's fields, so it is the save
    // that has to leave it out for UDP.
    form.type = WizardType::Udp;

    EXPECT_TRUE(SaveWizardRule(rule, form, adapters, service, messages));
    // Scheme and certificate change while port 80 and the loopback adapter are carried over, so
    // the listener is not opened to other adapters by the switch.
    EXPECT_STREQ(rule.GetInputs()[0].GetCombinedResourceIdentifier().GetCStr(), L"udp://*:80?adapter=loopback");
    EXPECT_STREQ(rule.GetDestinations()[0].GetCombinedResourceIdentifier().GetCStr(), L"udp://127.0.0.1:443");
    // The ids show that both endpoints were updated in place.
    EXPECT_EQ(std::wstring(rule.GetInputs()[0].GetUuid().GetCStr()), inputUuid);
    EXPECT_EQ(std::wstring(rule.GetDestinations()[0].GetUuid().GetCStr()), destinationUuid);
    EXPECT_TRUE(messages.errors.empty());
    EXPECT_TRUE(messages.warnings.empty());
}

// The wizard offers the router mapping for FTP too: only the control port is mapped, so the rule serves
// passive data connections from inside alone. The rule stays the wizard's.
TEST(WizardSaveTest, AnFtpRuleMayListenOnARouterMapping)
{
    FakeEditorService service;
    WizardForm ftp = Tcp(WizardBinding::RouterMapping, 0, L"2121");
    ftp.type = WizardType::Ftp;
    // A rule without endpoints, as for a new one: saving has to create the input and the
    // destination itself.
    Korvane::TunnelRule rule;
    RecordingMessages messages;
    EXPECT_TRUE(SaveWizardRule(rule, ftp, DialogAdapterList({}), service, messages));
    // A router mapping is expressed by the scheme alone, with "*" as the host and no adapter, so
    // the empty adapter list does not matter here.
    EXPECT_EQ(std::wstring(rule.GetInputs()[0].GetCombinedResourceIdentifier().GetCStr()), L"upnp_tcp://*:2121");
    EXPECT_TRUE(IsFtpTunnel(rule));
    EXPECT_TRUE(IsWizardRule(rule));
}
