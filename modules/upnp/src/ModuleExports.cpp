/*
 * Holds the module's entry points: two make endpoint addresses, one makes a port mapping service
 * and one asks the router for its addresses. The three that create objects let exceptions through
 * to the caller, while the status query turns them into a text and false.
 */
#include <Korvane/Mods/Upnp/ModuleExports.h>

#include <Korvane/Exceptions.h>
#include <Korvane/Mods/Common/CreateAddress.h>
#include <Korvane/Mods/Common/ModuleEntry.h>
#include <Korvane/Mods/Upnp/Client.h>
#include <Korvane/Mods/Upnp/UpnpEndpointAddress.h>
#include <Korvane/Mods/Upnp/UpnpcService.h>

#include <exception>

using Korvane::BasicString;
using Korvane::UniquePtr;

UniquePtr<Korvane::EndpointAddress> CreateUpnpTcpEndpointAddress(const Korvane::Singletons::ServerPolicy* server,
                                                                const BasicString<wchar_t>& identifier)
{
    return Korvane::Mods::Common::CreateAddress<Korvane::Mods::Upnp::UpnpTcpEndpointAddress>(identifier, server);
}

UniquePtr<Korvane::EndpointAddress> CreateUpnpUdpEndpointAddress(const Korvane::Singletons::ServerPolicy* server,
                                                                const BasicString<wchar_t>& identifier)
{
    return Korvane::Mods::Common::CreateAddress<Korvane::Mods::Upnp::UpnpUdpEndpointAddress>(identifier, server);
}

UniquePtr<Korvane::Service> CreateUpnpcService(Korvane::SharedPtr<const Korvane::ServiceRule> rule,
                                               const Korvane::ServiceRule::Service& service)
{
    // Checked before the construction, which itself already discovers the router and looks for the
    // mapping.
    Korvane::Mods::Common::CheckModuleStarted();
    return UniquePtr<Korvane::Service>(new Korvane::Mods::Upnp::UpnpcService(rule, service));
}

bool GetUpnpRouterStatus(BasicString<char>& externalAddress, BasicString<char>& lanAddress,
                         BasicString<wchar_t>& failure)
{
    try {
        Korvane::Mods::Common::CheckModuleStarted();
        // This client lives only for the one query and is destroyed before the function returns.
        Korvane::Mods::Upnp::Client client;
        const std::string external = client.GetExternalIpAddress();
        // Written before the LAN address is asked for, so after a false result it may already be
        // changed; both addresses count only when true is returned.
        externalAddress = external.c_str();
        lanAddress = client.GetLocalIpAddress().c_str();
        return true;
    } catch (const Korvane::LocalException& e) {
        // This exception carries a text that is assigned as it is, whereas that of a standard
        // exception must first be converted to wide characters.
        failure = e.GetWhat();
    } catch (const std::exception& e) {
        failure = Korvane::ConvertString(e.what());
    } catch (...) {
        failure = L"Unknown error while asking the UPnP router";
    }
    return false;
}
