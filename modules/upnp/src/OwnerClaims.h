#pragma once

#include <string>

namespace Korvane {
namespace Mods {
namespace Upnp {

// The forwardings that live clients of this process stand for, by owner id, external port and protocol.
// Two live services may share an owner id (a copied rule keeps its record UUIDs); one client's clean-up
// of its owner's mappings must leave the other's alone.
void ClaimForwarding(const void* client, const std::string& id, const std::string& externalPort,
                     const std::string& protocol);
void ReleaseForwarding(const void* client);
// True when a client other than this one claims the port and protocol for the same id.
bool IsClaimedByAnother(const void* client, const std::string& id, const std::string& externalPort,
                        const std::string& protocol);

} // namespace Upnp
} // namespace Mods
} // namespace Korvane
