#pragma once

#include <Korvane/Mods/Upnp/UpnpcService.h>

#include <memory>

namespace Korvane {
namespace Mods {
namespace Upnp {

// Destroys the services of closed UPnP inputs on one thread of the module, which deletes their mappings
// there: acceptors are destroyed on the engine's reactor thread, which serves the accepts of every rule
// and must never wait for a router. The deletions still pending end before the process does.
void RemoveLater(std::unique_ptr<UpnpcService> service);

} // namespace Upnp
} // namespace Mods
} // namespace Korvane
