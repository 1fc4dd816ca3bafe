#include "Config.h"
#include "MainFrame.h"
#include "Theme.h"

#include "ScopedEnvironment.h"
#include "ServiceInstance.h"
#include "ServiceProcess.h"
#include "TempFolder.h"
#include "TopLevelWindows.h"

#include <Korvane/Platform/Paths.h>

#include <wx/app.h>
#include <wx/icon.h>

#include <boost/filesystem.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <thread>

using namespace KorvaneShell;
using KorvaneTest::ReadIfPresent;
using KorvaneTest::ScopedEnvironment;
using KorvaneTest::ServiceProcess;
using KorvaneTest::TempFolder;

namespace {

// Runs the toolkit's pending work until the condition holds or five seconds have passed.
bool PumpUntil(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        wxTheApp->Yield(true);
        wxTheApp->ProcessIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

wxImage Screenshot(const wxRect& rect)
{
    std::vector<unsigned char> rgb = GrabScreen(rect.x, rect.y, rect.width, rect.height);
    if (rgb.size() != std::size_t(rect.width) * std::size_t(rect.height) * 3)
        return wxImage();
    wxImage image(rect.width, rect.height);
    std::copy(rgb.begin(), rgb.end(), image.GetData());
    return image;
}

// For people to look at; tests only probe pixels.
void SaveScreenshot(const wxImage& image, const std::string& name)
{
    boost::filesystem::create_directories(KORVANE_SCREENS_DIR);
    EXPECT_TRUE(image.SaveFile(std::string(KORVANE_SCREENS_DIR) + "/" + name, wxBITMAP_TYPE_PNG));
}

const wxColour kBlack(0, 0, 0);

} // namespace

TEST(MainFrameTest, OpensWithTheStoredGeometryAndIconAndKeepsItOnClose)
{
    TempFolder temp;
    const std::string path = temp.Child("KorCC.ini");
    std::ofstream(path) << "[Window/Size]\nWidth=700\nHeight=450\n";
    Config config(path);
    const Theme theme;
    MainFrame* frame = new MainFrame(config, theme);
    frame->Show();
    ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
    EXPECT_EQ("Korvane Control Center", frame->GetTitle());
    EXPECT_TRUE(frame->GetIcon().IsOk());
    EXPECT_EQ(wxSize(700, 450), frame->GetSize());

    // Drawn once the frame's background is on the screen, not the black of the empty display.
    wxImage shot;
    const wxRect rect = frame->GetScreenRect();
    EXPECT_TRUE(PumpUntil([&] {
        shot = Screenshot(rect);
        return shot.IsOk() && wxColour(shot.GetRed(350, 225), shot.GetGreen(350, 225), shot.GetBlue(350, 225)) != kBlack;
    })) << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height;
    SaveScreenshot(shot, "main-frame.png");

    frame->SetSize(40, 30, 720, 460);
    PumpUntil([&] { return frame->GetSize() == wxSize(720, 460); });
    frame->Close(true);
    ASSERT_TRUE(PumpUntil([&] { return wxTheApp->GetTopWindow() == nullptr || !wxTheApp->IsScheduledForDestruction(frame); }));
    EXPECT_EQ(720, config.ReadLong(Keys::kWindowWidth, 0));
    EXPECT_EQ(460, config.ReadLong(Keys::kWindowHeight, 0));
    EXPECT_NE(std::string::npos, ReadIfPresent(path).find("Width=720")) << "written when the frame closes";
}

TEST(MainFrameTest, TheProgramIconHasABuiltInStandIn)
{
    TempFolder empty;
    EXPECT_TRUE(MakeProgramIcon(Theme(empty.GetPath())).IsOk());
}

TEST(ControlCenterProgramTest, ASignalClosesTheWindowWithStatusZeroAndSavesTheGeometry)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        TempFolder temp;
        const std::string config = temp.Child("config");
        ScopedEnvironment configHome("XDG_CONFIG_HOME", config.c_str());
        ServiceProcess program(Korvane::Platform::GetExecutableFolder() + "/KorvaneControlCenter", {},
                               temp.Child("output"));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!HasWindowTitled("Korvane Control Center") && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(HasWindowTitled("Korvane Control Center")) << ReadIfPresent(temp.Child("output"));
        program.Signal(signal);
        EXPECT_EQ(0, program.WaitForExit(5)) << ReadIfPresent(temp.Child("output"));
        const std::string settings = ReadIfPresent(config + "/Korvane/KorCC.ini");
        EXPECT_NE(std::string::npos, settings.find("Width=640")) << settings;
        EXPECT_NE(std::string::npos, settings.find("Height=390")) << settings;
    }
}
