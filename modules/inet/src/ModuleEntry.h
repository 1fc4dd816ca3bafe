#pragma once

namespace Korvane {
namespace Mods {
namespace Inet {

// Throws DllException with the logged text when the module's framework start failed at load time.
void CheckModuleStarted();

} // namespace Inet
} // namespace Mods
} // namespace Korvane
