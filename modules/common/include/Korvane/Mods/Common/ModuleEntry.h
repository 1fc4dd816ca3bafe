#pragma once

namespace Korvane {
namespace Mods {
namespace Common {

// A module starts ACE when it is loaded. A load cannot be refused from there, so a failure is logged and
// remembered, and this throws Korvane::DllException with the logged text on every later use.
void CheckModuleStarted();

} // namespace Common
} // namespace Mods
} // namespace Korvane
