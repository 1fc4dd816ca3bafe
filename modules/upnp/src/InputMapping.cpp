/*
 * Forwards a router port to a bound acceptor by building a rule with a single service and running
 * an UpnpcService on it. Destruction passes that service on for removal.
 */
#include "InputMapping.h"

#include "MappingRemover.h"
#include "ModuleText.h"

#include <Korvane/Acceptor.h>
#include <Korvane/Log.h>
#include <Korvane/Mods/Inet/InetEndpointAddress.h>
#include <Korvane/Uuid.h>

namespace Korvane {
namespace Mods {
namespace Upnp {

InputMapping::InputMapping(Client::Proto proto, uint16_t externalPort, Acceptor& acceptor)
{
    const UniquePtr<EndpointAddress> bound = acceptor.GetLocalAddress();
    // The cast is to a reference, so an acceptor bound to another kind of address throws
    // std::bad_cast before the router is contacted.
    const Inet::InetEndpointAddress& local = dynamic_cast<const Inet::InetEndpointAddress&>(*bound);
    SharedPtr<ServiceRule> rule(new ServiceRule);
    rule->GetServices().Append(ServiceRule::Service{
        Helpers::GenerateUuid(), L"Upnpc",
        UpnpcService::CreateParam(proto, externalPort, local.GetHostName(), local.GetPort(), true, false)});
    const SharedPtr<const ServiceRule> shared(rule);
    m_service.reset(new UpnpcService(shared, shared->GetServices()[0]));
    // The service may start out started, when its constructor found the mapping on the router.
    if (!m_service->IsStarted())
        m_service->Start();
}

InputMapping::~InputMapping()
{
    RemoveLater(std::move(m_service));
}

std::wstring DiscoverLanAddress()
{
    // A temporary Client, used for discovery alone: it adds no mapping.
    const Client client;
    return Wide(client.GetLocalIpAddress());
}

} // namespace Upnp
} // namespace Mods
} // namespace Korvane
