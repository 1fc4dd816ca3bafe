/*
 * Scans the arguments for the migration option; a lone program path returns early, and null
 * entries are skipped before strcmp.
 */
#include "CommandLine.h"

#include <cstring>

namespace KorvaneShell {

const char kMigrateOption[] = "--migrateLocalService";

bool AsksForMigration(int argc, const char* const* argv)
{
    if (argc <= 1)
        return false;
    for (int i = 0; i < argc; ++i)
        if (argv[i] != nullptr && std::strcmp(argv[i], kMigrateOption) == 0)
            return true;
    return false;
}

} // namespace KorvaneShell
