#pragma once

#include <Korvane/Mods/Upnp/Client.h>

#include <cstdint>
#include <string>

namespace Korvane {
namespace Mods {
namespace Upnp {

// The six values of a port-mapping service's parameter.
struct ServiceParameter
{
    Client::Proto proto = Client::PROTO_TCP;
    uint16_t externalPort = 0;
    std::wstring destinationHost;
    uint16_t destinationPort = 0;
    bool isForce = false;
    bool isPersistent = false;
};

// Throws InvalidLinkException unless all six keys are there and valid.
ServiceParameter ReadServiceParameter(const std::wstring& param);

} // namespace Upnp
} // namespace Mods
} // namespace Korvane
