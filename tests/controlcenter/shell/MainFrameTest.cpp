#include "Config.h"
#include "MainFrame.h"
#include "Theme.h"

#include "FrameTesting.h"
#include "GuiTesting.h"
#include "ScopedEnvironment.h"
#include "ServiceInstance.h"
#include "ServiceProcess.h"
#include "TempFolder.h"
#include "LoopbackTcp.h"
#include "TopLevelWindows.h"
#include "WxLogCapture.h"

#include <Korvane/Platform/Paths.h>

#include <wx/app.h>
#include <wx/icon.h>
#include <wx/weakref.h>

#include <boost/filesystem.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

using namespace KorvaneShell;
using namespace KorvaneTest;

namespace {

// Whether the frame keeps its size while the toolkit runs for that long.
bool SettledFor(const wxWindow& window, double seconds)
{
    const wxSize size = window.GetSize();
    PumpUntil([] { return false; }, seconds);
    return window.GetSize() == size;
}

} // namespace

TEST(MainFrameTest, OpensWithTheStoredGeometryAndIconAndKeepsItOnClose)
{
    TempFolder temp;
    const std::string path = temp.Child("KorCC.ini");
    std::ofstream(path) << "[Window/Size]\nWidth=700\nHeight=450\n";
    Config config(path);
    const Theme theme;
    // The unreachable service's errors, not shown in a dialog that nobody answers.
    const WxLogCapture log;
    const ServiceRegistryFile registry;
    UpdateCheckCounter updateCheck;
    MainFrame* frame = new MainFrame(config, theme, std::make_unique<FakeEditors>(), updateCheck.Starter());
    frame->Show();
    ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
    EXPECT_EQ("Korvane Control Center", frame->GetTitle());
    EXPECT_TRUE(frame->GetIcon().IsOk());
    EXPECT_EQ(wxSize(700, 450), frame->GetSize());

    // Drawn once the frame's background is on the screen, not the black of the empty display.
    const wxImage shot = ScreenshotOfWindow(*frame);
    ASSERT_TRUE(shot.IsOk());
    SaveScreenshot(shot, "main-frame.png");

    // Under load the server may still be answering the first size when the second is asked for: the frame
    // must have settled on the new size before it closes, and it keeps the size it has then.
    frame->SetSize(40, 30, 720, 460);
    ASSERT_TRUE(PumpUntil([&] { return frame->GetSize() == wxSize(720, 460) && SettledFor(*frame, 0.2); }, 10));
    const wxRect closing = frame->GetRect();
    const wxWeakRef<wxWindow> alive(frame);
    frame->Close(true);
    // Gone before the configuration it writes to.
    ASSERT_TRUE(PumpUntil([&] { return !alive; }));
    EXPECT_EQ(closing.width, config.ReadLong(Keys::kWindowWidth, 0));
    EXPECT_EQ(closing.height, config.ReadLong(Keys::kWindowHeight, 0));
    EXPECT_EQ(closing.x, config.ReadLong(Keys::kWindowX, -2));
    EXPECT_NE(std::string::npos, ReadIfPresent(path).find("Width=720")) << "written when the frame closes";
}

TEST(MainFrameTest, TheProgramIconHasABuiltInStandIn)
{
    TempFolder empty;
    EXPECT_TRUE(MakeProgramIcon(Theme(empty.GetPath())).IsOk());
}

namespace {

bool WaitForWindowTitled(const char* title)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!HasWindowTitled(title) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return HasWindowTitled(title);
}

} // namespace

// Connected, or showing the error box of an unreachable service (a modal loop of its own, which the signal
// must end too).
TEST(ControlCenterProgramTest, ASignalClosesTheWindowWithStatusZeroAndSavesTheGeometryAndLogTimes)
{
    const struct
    {
        int signal;
        bool reachable;
    } rows[] = {{SIGTERM, true}, {SIGINT, false}, {SIGTERM, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.signal << (row.reachable ? " connected" : " error box"));
        // A frame an earlier test closed in this process may still be mapped and would pass for the program's.
        ASSERT_TRUE(PumpUntil([] { return !HasWindowTitled("Korvane Control Center"); }));
        TempFolder temp;
        const std::string config = temp.Child("config");
        ScopedEnvironment configHome("XDG_CONFIG_HOME", config.c_str());
        ServiceRegistryFile registry;
        // The update check that a connection starts stays on loopback.
        boost::filesystem::create_directories(config + "/Korvane");
        std::ofstream(config + "/Korvane/KorCC.ini")
            << "[Web]\nUpdateService=http://127.0.0.1:" << KorvaneTest::Http::RefusingLoopbackPort() << "\n"
            << "Site=http://127.0.0.1:9\nBlog=http://127.0.0.1:9\nProductPage=http://127.0.0.1:9\n";
        std::unique_ptr<ServiceInstance> service;
        if (row.reachable) {
            service.reset(new ServiceInstance());
            registry.PointAt(service->Endpoint());
        }
        ServiceProcess program(Korvane::Platform::GetExecutableFolder() + "/KorvaneControlCenter", {},
                               temp.Child("output"));
        ASSERT_TRUE(WaitForWindowTitled("Korvane Control Center")) << ReadIfPresent(temp.Child("output"));
        if (!row.reachable)
            ASSERT_TRUE(WaitForWindowTitled("Korvane Control Center Error")) << ReadIfPresent(temp.Child("output"));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        program.Signal(row.signal);
        EXPECT_EQ(0, program.WaitForExit(5)) << ReadIfPresent(temp.Child("output"));
        const std::string settings = ReadIfPresent(config + "/Korvane/KorCC.ini");
        EXPECT_NE(std::string::npos, settings.find("Width=640")) << settings;
        EXPECT_NE(std::string::npos, settings.find("Height=390")) << settings;
        EXPECT_NE(std::string::npos, settings.find("LastKnownLogError=")) << settings;
        EXPECT_NE(std::string::npos, settings.find("LastKnownLogWarn=")) << settings;
    }
}
