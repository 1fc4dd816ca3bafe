#pragma once

#include <Korvane/Mods/Upnp/Client.h>
#include <Korvane/Mods/Upnp/UpnpcService.h>
#include <Korvane/Rules.h>

#include <cstdint>
#include <memory>

namespace Korvane {

class Acceptor;

namespace Mods {
namespace Upnp {

// The router mapping of one open UPnP input: made for the port its acceptor has just bound, under a
// service record of its own (a new UUID, so an input that takes the port over later is never touched
// by this one's deletion), forced over whatever held the port, never persistent.
class InputMapping
{
public:
    // Throws the service's and the router's exceptions.
    InputMapping(Client::Proto proto, uint16_t externalPort, Acceptor& acceptor);
    // Hands the service to the module's remover thread; never throws.
    ~InputMapping();
    InputMapping(const InputMapping&) = delete;
    InputMapping& operator=(const InputMapping&) = delete;

private:
    std::unique_ptr<UpnpcService> m_service;
};

// This host's LAN address as the router sees it; discovery runs for it.
std::wstring DiscoverLanAddress();

} // namespace Upnp
} // namespace Mods
} // namespace Korvane
