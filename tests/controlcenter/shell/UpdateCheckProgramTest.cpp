// The program's update check: the request it sends once the service answers, and a quit that does not
// wait for an update service that never answers.

#include "FakeHttpService.h"
#include "GuiTesting.h"
#include "ScopedEnvironment.h"
#include "ServiceInstance.h"
#include "ServiceProcess.h"
#include "TempFolder.h"

#include <Korvane/Platform/Paths.h>

#include <boost/filesystem.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <regex>

using namespace KorvaneTest;

// Runs the real program as a child process and steers it from outside, through its settings file,
// a registry file and two environment variables.
TEST(UpdateCheckProgramTest, ASignalEndsTheProgramAtOnceWhileTheCheckHangs)
{
    Http::FakeHttpService updates;
    Http::Answer hang;
    // Two minutes, far beyond the limits below, so the program can only end in time by giving up
    // the transfer.
    hang.delayMs = 120000;
    updates.Script("/version/", {hang});
    ServiceInstance service;
    TempFolder temp;
    const std::string config = temp.Child("config");
    boost::filesystem::create_directories(config + "/Korvane");
    std::string base = updates.BaseUrl();
    base.pop_back();
    // Both streams are temporaries, closed at the end of their statement, so the files are
    // complete before the program starts.
    std::ofstream(config + "/Korvane/KorCC.ini") << "[Web]\nUpdateService=" << base << "\n";
    std::ofstream(temp.Child("registry.ini")) << "[SOFTWARE\\Korvane\\Service]\nInstanceEndpoint=" << service.Endpoint()
                                              << "\n";
    ScopedEnvironment configHome("XDG_CONFIG_HOME", config.c_str());
    ScopedEnvironment registry("KORVANE_REGISTRY_FILE", temp.Child("registry.ini").c_str());

    ServiceProcess program(Korvane::Platform::GetExecutableFolder() + "/KorvaneControlCenter", {},
                           temp.Child("output"));
    // Once the request has arrived its answer is held back, so the signal falls in the middle of
    // the transfer.
    ASSERT_TRUE(updates.WaitForExchanges(1, 30)) << ReadIfPresent(temp.Child("output"));
    const auto start = std::chrono::steady_clock::now();
    program.Signal(SIGTERM);
    EXPECT_EQ(0, program.WaitForExit(5)) << ReadIfPresent(temp.Child("output"));
    // libcurl looks at the cancel flag about once a second while it waits.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));

    const std::string settings = ReadIfPresent(config + "/Korvane/KorCC.ini");
    std::smatch uuid;
    // The settings written above hold no identifier. The program adds one during the run, so it is
    // read back from the file and then expected in the request.
    ASSERT_TRUE(std::regex_search(settings, uuid, std::regex("Uuid=([0-9A-F-]{36})\n"))) << settings;
    const std::vector<Http::Exchange> exchanges = updates.Exchanges();
    ASSERT_EQ(1u, exchanges.size());
    EXPECT_EQ("GET", exchanges[0].method);
    EXPECT_EQ("/version/xml/?compareVer=2.4.1.1133&uuid=" + uuid[1].str() + "&s=0", exchanges[0].target);
}
