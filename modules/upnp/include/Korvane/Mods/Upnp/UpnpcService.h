#pragma once

#include <Korvane/Mods/Upnp/Client.h>
#include <Korvane/Mods/Upnp/Export.h>
#include <Korvane/Service.h>
#include <Korvane/String.h>

#include <cstdint>
#include <string>

namespace Korvane {
namespace Mods {
namespace Upnp {

// The "Upnpc" service: keeps one router port forwarded to a destination while it is started, checking
// the router every 300 seconds and restoring a mapping the router lost. Its parameter is
// "proto=tcp|udp&ext_port=N&dest_host=URLENC&dest_port=N&is_force=true|false&is_persistent=true|false".
// The destination host reaches the router as the IPv4 address it resolves to when the service is made.
class KORMODUPNP_API UpnpcService : public Service
{
public:
    // Discovers the router, reads the parameter and asks the router whether the mapping is there already
    // (then the service starts out started). Throws the client's exceptions, InvalidLinkException for the
    // parameter and ConnectionOpeningException for a destination host that does not resolve.
    UpnpcService(SharedPtr<const ServiceRule> rule, const ServiceRule::Service& service);
    // Deletes the mapping when started and not persistent; never throws.
    ~UpnpcService() override;

    // Adds the mapping (replacing another one on the port only when forced).
    void Start() override;
    // Deletes the mapping when started, persistent or not.
    void Stop() override;
    // When the check is due: restores a mapping the router lost, with a warning.
    void DoWork() override;

    // Protocol 1 writes "udp", any other "tcp".
    static BasicString<wchar_t> CreateParam(Client::Proto proto, uint16_t externalPort,
                                            const std::wstring& destinationHost, uint16_t destinationPort,
                                            bool isForce, bool isPersistent);
    // All six keys must be there and valid; the out-arguments change only then. Throws
    // InvalidLinkException. The host is URL-decoded once and never resolved.
    static void ParseParam(const std::wstring& param, Client::Proto& proto, uint16_t& externalPort,
                           std::wstring& destinationHost, uint16_t& destinationPort, bool& isForce,
                           bool& isPersistent);
    // "> tcp://<external host>:<external port>" (or "udp").
    static std::wstring GetHumanReadableExternalPort(const std::wstring& param, const std::wstring& externalHost);
    // "> tcp://<destination host>:<destination port>" (or "udp").
    static std::wstring GetHumanReadableDestination(const std::wstring& param);

private:
    class Implementation;
    Implementation* m_implementation;
};

} // namespace Upnp
} // namespace Mods
} // namespace Korvane
