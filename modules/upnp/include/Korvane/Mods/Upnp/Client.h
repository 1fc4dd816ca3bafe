#pragma once

#include <Korvane/Mods/Upnp/Export.h>

#include <string>

namespace Korvane {
namespace Mods {
namespace Upnp {

class ClientLib;

// The client of the local network's Internet gateway device. Construction discovers the gateway and
// keeps it for the object's life. Every exchange with the router is bounded by a deadline, and all
// router changes and listings of the process are serialised. One thread at a time uses an object.
// Mappings it makes are described "Korvane <LAN address>:<owner id>".
class KORMODUPNP_API Client
{
public:
    enum Proto
    {
        PROTO_TCP = 0,
        PROTO_UDP = 1
    };

    // Throws Helpers::Dll exceptions when the library or a function is missing, and LocalException
    // "No IGD UPnP device found" when discovery finds nothing or does not end in time.
    Client();
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // This host's address as the gateway sees it.
    const std::string& GetLocalIpAddress() const;
    // Throws LocalException "Could not get external address for UPnP device".
    std::string GetExternalIpAddress() const;

    // Removes this owner's other forwardings first (but those another live client of the same owner
    // id uses). Without force, an entry of the port and protocol with another forwarding refuses the
    // add with ConnectionOpeningException; an identical one is replaced. Router failures throw
    // LocalException with the router's code.
    void AddPortMapping(const std::string& externalPort, const std::string& destinationHost,
                        const std::string& destinationPort, Proto proto, const std::string& id, bool isForce);
    // True when the router (as cached for up to 300 seconds) holds exactly this forwarding of the owner.
    bool CheckMapping(const std::string& externalPort, const std::string& destinationHost,
                      const std::string& destinationPort, Proto proto, const std::string& id) const;
    // Deletes every mapping of the owner that no other live client of the same id uses; true when one
    // was deleted. Never throws.
    bool DeletePortMapping(const std::string& id);

private:
    ClientLib* m_lib;
};

} // namespace Upnp
} // namespace Mods
} // namespace Korvane
