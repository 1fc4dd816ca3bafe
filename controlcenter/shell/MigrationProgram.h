#pragma once

namespace KorvaneShell {

// The program run with the migration option: wxBase only, its log on standard error, no display needed.
// Returns the exit status: 0 when the service migrated, 1 after the last failed attempt.
int RunMigrationProgram(int argc, char** argv);

} // namespace KorvaneShell
