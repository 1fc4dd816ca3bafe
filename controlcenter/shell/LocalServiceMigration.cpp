/*
 * Sets and flushes the notice flag before trying the migration, so failed attempts do not undo it;
 * ten failures request 30 seconds of sleep.
 */
#include "LocalServiceMigration.h"

#include "Config.h"

namespace KorvaneShell {

bool MigrateLocalService(Config& config, const MigrationSteps& steps)
{
    config.Write(Keys::kCheckNewVersion, 1);
    config.Flush();
    for (unsigned attempt = 0; attempt < kMigrationAttempts; ++attempt) {
        if (steps.migrate(steps.endpoint()))
            return true;
        steps.sleep(kSecondsBetweenAttempts);
    }
    return false;
}

} // namespace KorvaneShell
