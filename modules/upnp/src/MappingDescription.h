#pragma once

#include <string>

namespace Korvane {
namespace Mods {
namespace Upnp {

// "Korvane <LAN address>:<owner id>".
std::string MakeMappingDescription(const std::string& lanAddress, const std::string& id);
// The description begins with the marker word and a blank, byte for byte.
bool IsOurDescription(const std::string& description);
// Ours, and ends with ":" and the id in any ASCII case.
bool IsOwnedBy(const std::string& description, const std::string& id);
bool EqualsIgnoringCase(const std::string& left, const std::string& right);

} // namespace Upnp
} // namespace Mods
} // namespace Korvane
