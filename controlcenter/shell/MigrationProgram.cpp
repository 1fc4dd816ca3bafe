/*
 * Starts the toolkit without a display, hands MigrateLocalService its steps as functions, and
 * turns the answer into an exit status.
 */
#include "MigrationProgram.h"

#include "Config.h"
#include "LocalServiceMigration.h"
#include "MigrateRequest.h"
#include "ServiceEndpoint.h"

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include <chrono>
#include <thread>

namespace KorvaneShell {

namespace {

// A console application object: the GUI one would need a display before the migration could run.
class MigrationApplication : public wxAppConsole
{
};

} // namespace

int RunMigrationProgram(int argc, char** argv)
{
    // Must come before the initializer, which then adopts this object instead of making its own.
    wxApp::SetInstance(new MigrationApplication());
    wxInitializer initializer(argc, argv);
    if (!initializer.IsOk())
        return 1;
    wxTheApp->SetAppName("Korvane Control Center");
    wxTheApp->SetVendorName("Korvane Project");
    // SetActiveTarget returns the former target, which the caller owns and has to delete.
    delete wxLog::SetActiveTarget(new wxLogStderr());

    Config config;
    MigrationSteps steps;
    steps.endpoint = GetServiceEndpoint;
    steps.migrate = RequestMigration;
    steps.sleep = [](unsigned seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); };
    const bool migrated = MigrateLocalService(config, steps);
    // Writes out messages still held back before the program ends.
    wxLog::FlushActive();
    return migrated ? 0 : 1;
}

} // namespace KorvaneShell
