#pragma once

namespace KorvaneShell {

// The Control Center's version, as the About box shows it and the update check compares it.
extern const char kProgramVersion[];

} // namespace KorvaneShell
