// The port-mapping rule dialog over the program's own environment: the router status comes from the
// service through its adapter, once per dialog.

#include "UpnpServiceRuleDlg.h"

#include "EditorDialogTest.h"
#include "EditorSeamsWx.h"

#include "Config.h"
#include "FakeControlService.h"
#include "ServiceAdapter.h"
#include "Theme.h"

#include <wx/textctrl.h>

using namespace KorvaneTest;

class UpnpServiceRuleWiringTest : public EditorDialogTest
{
};

TEST_F(UpnpServiceRuleWiringTest, TheRouterStatusComesFromTheServiceOnce)
{
    FakeControlService fake;
    FakeControlService::Answers answers;
    answers.upnp.isDeviceExist = true;
    answers.upnp.externalIp = "203.0.113.7";
    answers.upnp.localIp = "192.168.1.33";
    fake.SetAnswers(answers);
    ServiceAdapter adapter(fake.WideEndpoint());
    KorvaneShell::Config config{std::string()};
    const KorvaneShell::Theme theme;
    // The shell reaches the service through a lambda that returns a reference, so the fake, the
    // adapter, the config and the theme are declared before it and outlive both it and the dialog.
    ShellEditorEnvironment shell(config, theme, [&]() -> ServiceAdapter& { return adapter; });

    UpnpServiceRuleDlg dialog(shell, nullptr);
    script.Drive("New external port mapping rule (UPnP)", [&](wxDialog& shown) {
        // The fields are picked by position, so the count is asserted before an index is used.
        const std::vector<wxTextCtrl*> texts = DescendantsOfType<wxTextCtrl>(shown);
        ASSERT_EQ(texts.size(), 5u);
        EXPECT_EQ(texts[1]->GetValue(), "203.0.113.7");
        EXPECT_EQ(texts[3]->GetValue(), "192.168.1.33");
        // Only the two ports are typed; the local address stays as the service reported it and has
        // to turn up as dest_host in the stored parameters.
        texts[2]->ChangeValue("8080");
        texts[4]->ChangeValue("80");
        ClickButton(shown, wxID_OK);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    // Counted after the dialog has closed, so a second request at opening, while editing or on OK
    // would show here.
    EXPECT_EQ(fake.Requests("GetUpnpStatus").size(), 1u);
    const auto& rule = dynamic_cast<const Korvane::ServiceRule&>(dialog.GetRule());
    ASSERT_EQ(rule.GetServices().GetSize(), 1u);
    EXPECT_STREQ(rule.GetServices()[0].param.GetCStr(),
                 L"proto=tcp&ext_port=8080&dest_host=192.168.1.33&dest_port=80&is_force=false&is_persistent=true");
    EXPECT_TRUE(Warnings().empty());
}
