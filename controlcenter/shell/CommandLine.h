#pragma once

namespace KorvaneShell {

extern const char kMigrateOption[];

// Whether the command line asks for the migration of the local service. Looked at only when there is
// more than one argument; then every argument counts, the program's own path included, compared
// exactly (letter case too). Other arguments are ignored.
bool AsksForMigration(int argc, const char* const* argv);

} // namespace KorvaneShell
