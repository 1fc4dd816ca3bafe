/*
 * Runs the control center as a process of its own with no display, to show that the migration
 * option works without the GUI and is matched by its exact case. ControlCenterRun prepares the
 * environment and the registry file, Run starts the program and returns its status, and the output
 * and settings are read back from the same folder. Each test keeps a ServiceInstance alive for as
 * long as the program runs.
 */
#include "ScopedEnvironment.h"
#include "ServiceInstance.h"
#include "ServiceProcess.h"
#include "TempFolder.h"

#include <Korvane/Platform/Paths.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

using KorvaneTest::ReadFile;
using KorvaneTest::ReadIfPresent;
using KorvaneTest::ScopedEnvironment;
using KorvaneTest::ServiceInstance;
using KorvaneTest::ServiceProcess;
using KorvaneTest::TempFolder;

namespace {

// The program run without any display, its configuration and machine settings in a folder of its own.
class ControlCenterRun
{
public:
    explicit ControlCenterRun(const std::string& endpoint)
        : m_display("DISPLAY", nullptr), m_wayland("WAYLAND_DISPLAY", nullptr),
          m_config("XDG_CONFIG_HOME", m_temp.Child("config").c_str()),
          m_registry("KORVANE_REGISTRY_FILE", m_temp.Child("registry.ini").c_str())
    {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a program can read it.
        std::ofstream(m_temp.Child("registry.ini")) << "[SOFTWARE\\Korvane\\Service]\nInstanceEndpoint=" << endpoint
                                                    << "\n";
    }

    int Run(const std::string& argument, double seconds)
    {
        ServiceProcess process(Korvane::Platform::GetExecutableFolder() + "/KorvaneControlCenter", {argument},
                               m_temp.Child("output"));
        return process.WaitForExit(seconds);
    }

    std::string Output() const { return ReadIfPresent(m_temp.Child("output")); }
    std::string Settings() const { return ReadIfPresent(m_temp.Child("config/Korvane/KorCC.ini")); }

private:
    // Must stay the first member: the initializers of m_config and m_registry ask it for their
    // paths.
    TempFolder m_temp;
    ScopedEnvironment m_display;
    ScopedEnvironment m_wayland;
    ScopedEnvironment m_config;
    ScopedEnvironment m_registry;
};

} // namespace

TEST(MigrationProgramTest, MigratesARunningServiceWithoutADisplay)
{
    ServiceInstance service;
    ControlCenterRun run(service.Endpoint());
    EXPECT_EQ(0, run.Run("--migrateLocalService", 20)) << run.Output();
    EXPECT_NE(std::string::npos, run.Settings().find("CheckNewVersion=1")) << run.Settings();
    EXPECT_EQ(std::string::npos, run.Output().find("Error")) << run.Output();
}

TEST(MigrationProgramTest, TheOptionInAnotherCaseStartsTheGui)
{
    ServiceInstance service;
    ControlCenterRun run(service.Endpoint());
    // The GUI needs a display, so without one it ends at once instead of migrating.
    const int status = run.Run("--MigrateLocalService", 20);
    EXPECT_NE(0, status) << run.Output();
    EXPECT_NE(-1, status);
    // The first test takes this key as the mark of a migration, so its absence shows that none was
    // made.
    EXPECT_EQ(std::string::npos, run.Settings().find("CheckNewVersion")) << run.Settings();
}
