// The service window's port-mapping command against a real korvane-service whose router is the fake
// gateway: the confirmed dialog's rule reaches the service, which maps the router's port.

#include "ServiceWindowRig.h"

#include "FakeIgd.h"
#include "GuiTesting.h"
#include "ServiceWindow.h"

#include <wx/textctrl.h>

using namespace KorvaneTest;

class PortMappingEndToEndTest : public ServiceWindowRig
{
protected:
    // Members are built in the order they are declared, so the gateway must stand before the
    // variable that takes its URL. Open() runs later, in the test body, when both exist.
    FakeIgd igd;
    const ScopedEnvironment device{"KORVANE_TEST_UPNP_DEVICE_URL", igd.GetDescriptionUrl().c_str()};
};

TEST_F(PortMappingEndToEndTest, ANewMappingRuleMapsTheRoutersPortToTheDestination)
{
    // A fatal failure inside Open() leaves only that function, so this wrapper is needed to stop
    // the test.
    ASSERT_NO_FATAL_FAILURE(Open());
    // The handler is registered before NewUpnpRule() so that it is in place when the dialog
    // appears.
    script.Drive("New external port mapping rule (UPnP)", [&](wxDialog& shown) {
        const std::vector<wxTextCtrl*> texts = DescendantsOfType<wxTextCtrl>(shown);
        // The fields are found by position, so a control added to the dialog shifts the indexes
        // below. A failure here leaves the lambda, not the test.
        ASSERT_EQ(texts.size(), 5u);
        EXPECT_FALSE(texts[1]->GetValue().empty()) << "the router's external address";
        // ChangeValue() sets the text without sending a text event, so handlers for typing do not
        // run.
        texts[0]->ChangeValue("mapped web server");
        texts[2]->ChangeValue("18080");
        texts[3]->ChangeValue("127.0.0.1");
        texts[4]->ChangeValue("8080");
        ClickButton(shown, wxID_OK);
    });
    window->NewUpnpRule();
    EXPECT_TRUE(script.IsDone());

    std::vector<FakeIgd::Mapping> mappings;
    // The mapping arrives some time after the dialog closes. Each poll takes a new copy, and the
    // last one is checked below.
    EXPECT_TRUE(PumpUntil([&] {
        mappings = igd.GetMappings();
        return !mappings.empty();
    }, 30)) << service->Output();
    ASSERT_EQ(mappings.size(), 1u);
    EXPECT_EQ(mappings[0].externalPort, "18080");
    EXPECT_EQ(mappings[0].protocol, "TCP");
    EXPECT_EQ(mappings[0].internalClient, "127.0.0.1");
    EXPECT_EQ(mappings[0].internalPort, "8080");
    EXPECT_EQ(mappings[0].description.rfind("Korvane ", 0), 0u) << mappings[0].description;

    // The description names the mapping record of the rule the dialog made.
    const Korvane::RuleSet rules = FetchRules();
    ASSERT_EQ(rules.GetServices().GetSize(), 1u);
    const Korvane::ServiceRule& rule = rules.GetServices()[0];
    EXPECT_STREQ(rule.GetName().GetCStr(), L"mapped web server");
    ASSERT_EQ(rule.GetServices().GetSize(), 1u);
    const std::string suffix = ":" + wxString(rule.GetServices()[0].uuid.GetCStr()).utf8_string();
    // Without this check a short description would make the unsigned subtraction below wrap, and
    // substr() would throw.
    ASSERT_GE(mappings[0].description.size(), suffix.size());
    EXPECT_EQ(mappings[0].description.substr(mappings[0].description.size() - suffix.size()), suffix)
        << mappings[0].description;
}
