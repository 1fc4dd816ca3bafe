/*
 * Tests the program's own editor environment in place of the fake one: its adapters come from a
 * running service, its settings go to a Config, and its pages open in a captured browser. The
 * environment gets the service through a function it calls when needed, so a test can hand it a
 * live adapter or one that throws. The last test covers the log that the editors write their
 * messages to.
 */
#include "EditorSeamsWx.h"

#include "AdapterList.h"
#include "Config.h"
#include "BrowserCapture.h"
#include "EditorDialogTest.h"
#include "ServiceAdapter.h"
#include "ServiceInstance.h"
#include "Theme.h"

#include <gtest/gtest.h>

using namespace KorvaneTest;

namespace {

// The fixture's fake environment stays unused: these tests are about the program's one.
class ShellEditorEnvironmentTest : public EditorDialogTest
{
};

// Adds nothing to the base; it only gives the log test a suite name of its own.
class GuiLogTest : public EditorDialogTest
{
};

} // namespace

// The program's environment against a real service: the protocol's UTF-8 records arrive as wide texts,
// with the two fixed adapters first.
TEST_F(ShellEditorEnvironmentTest, AdaptersComeFromTheServiceWithTheFixedRecordsFirst)
{
    ServiceInstance service;
    ServiceAdapter adapter(wxString::FromUTF8(service.Endpoint()).ToStdWstring());
    KorvaneShell::Config config("");
    const KorvaneShell::Theme theme;
    // The function returns a reference to the local adapter, which must therefore be declared
    // before the environment and outlive it.
    ShellEditorEnvironment program(config, theme, [&]() -> ServiceAdapter& { return adapter; });
    const std::vector<Editors::NetworkAdapter> adapters = program.GetService().GetNetworkAdapters(true);
    ASSERT_GE(adapters.size(), 2u);
    EXPECT_EQ(adapters[0], (Editors::NetworkAdapter{L"all", L"All network adapters", L"*"}));
    EXPECT_EQ(adapters[1], (Editors::NetworkAdapter{L"loopback", L"Loopback", L"127.0.0.1"}));
    EXPECT_EQ(Editors::DialogAdapterList(adapters), adapters);
}

TEST_F(ShellEditorEnvironmentTest, ProtocolTextsAreReadAsUtf8)
{
    kors__NetworkAdapterInfo record;
    record.id = "eth0";
    // C3 A9 is one character, e acute, and E2 82 AC is the euro sign: 11 bytes become 8
    // characters. Widening byte by byte would give 11.
    record.name = "R\xC3\xA9seau \xE2\x82\xAC";
    record.ipAddress = "10.0.0.1";
    EXPECT_EQ(Editors::ToNetworkAdapter(record),
              (Editors::NetworkAdapter{L"eth0", L"R\u00e9seau \u20ac", L"10.0.0.1"}));
}

TEST_F(ShellEditorEnvironmentTest, SettingsGoToTheConfigurationAndHelpToTheBrowser)
{
    BrowserCapture browser;
    KorvaneShell::Config config("");
    config.Write("/Web/Site", "http://127.0.0.1:9");
    const KorvaneShell::Theme theme;
    // Throws when called, so the test fails if settings or help ever reach for the service.
    ShellEditorEnvironment program(config, theme, []() -> ServiceAdapter& { throw std::logic_error("unused"); });
    Editors::Settings& settings = program.GetSettings();
    settings.WriteBool("/Show/Endpoint/FtpOverHttp/Proxy", false);
    settings.WriteText("/Rule/Template/ErrorTreatment", L"warning \u00e9");
    // The default passed is true, so false can only come from the value written; the option never
    // written gives its default back.
    EXPECT_FALSE(config.ReadBool("/Show/Endpoint/FtpOverHttp/Proxy", true));
    EXPECT_FALSE(settings.ReadBool("/Show/Endpoint/FtpOverHttp/Proxy", true));
    EXPECT_TRUE(settings.ReadBool("/Show/Endpoint/FtpOverHttp/Routeseek", true));
    EXPECT_EQ(settings.ReadText("/Rule/Template/ErrorTreatment", L""), L"warning \u00e9");
    EXPECT_EQ(settings.ReadText("/Rule/Template/Missing", L"fallback"), L"fallback");

    // Each page starts its own browser process: wait for the first so that the two cannot finish swapped.
    program.ShowHelp("dialogs/proxy-settings");
    ASSERT_EQ(browser.WaitForRuns(1).size(), 1u);
    program.OpenPage("http://127.0.0.1:9/ftp-note");
    const std::vector<std::string> runs = browser.WaitForRuns(2);
    ASSERT_EQ(runs.size(), 2u);
    // Only the configured site and the topic are checked, not the exact form of the help address.
    EXPECT_EQ(runs[0].compare(0, std::string("1|http://127.0.0.1:9/").size(), "1|http://127.0.0.1:9/"), 0) << runs[0];
    EXPECT_NE(runs[0].find("dialogs/proxy-settings"), std::string::npos) << runs[0];
    EXPECT_EQ(runs[1], "1|http://127.0.0.1:9/ftp-note|");
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(GuiLogTest, TextsAreNeverFormats)
{
    // Taken as a format, %s would read an argument that is not there and %n would write through
    // one.
    Editors::GetGuiLog().Warning(L"100% sure %s %n");
    Editors::GetGuiLog().Error(L"error %d");
    ASSERT_EQ(log.Lines().size(), 2u);
    EXPECT_EQ(log.Lines()[0].level, wxLOG_Warning);
    EXPECT_NE(log.Lines()[0].text.find("100% sure %s %n"), std::string::npos) << log.Lines()[0].text;
    EXPECT_EQ(log.Lines()[1].level, wxLOG_Error);
    EXPECT_NE(log.Lines()[1].text.find("error %d"), std::string::npos);
}
