#include <Korvane/RuleSet.h>
#include <Korvane/Rules.h>
#include <Korvane/Server.h>
#include <Korvane/SslCertificatesStorage.h>
#include <Korvane/Testing/ModuleBindings.h>

#include <Korvane/Platform/Paths.h>

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Korvane;

namespace {

// Starts the server with a service made by a loaded module and exits without stopping it.
[[noreturn]] void StartAndExit()
{
    Testing::UseOnlyModuleFolder(Platform::GetExecutableFolder() + "/fake-modules/full");
    static KorvaneTest::TempFolder folder;
    static const unsigned char key[] = {1, 2, 3};
    static SslCertificatesStorage storage(std::wstring(folder.GetPath().begin(), folder.GetPath().end()).c_str(), key,
                                          sizeof(key));
    ServiceRule rule;
    rule.GetServices().SetSize(1);
    rule.GetServices()[0].name = L"Upnpc";
    rule.GetServices()[0].param = L"mapping";
    RuleSet rules;
    rules.Append(rule);
    Singletons::ServerHolder::GetInstance().Start(rules, storage);
    std::exit(Singletons::ServerHolder::GetInstance().IsStarted() ? 0 : 1);
}

} // namespace

// A host that exits with the server still running, holding a service a loaded module made, must still
// exit cleanly: the modules outlive the server, whose destruction stops the engine first.
TEST(ExitOrderDeathTest, ExitingWithTheServerRunningIsClean)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StartAndExit(), ::testing::ExitedWithCode(0), "");
}
