/*
 * Builds the address object for an identifier by passing identifier and server policy to the
 * shared CreateAddress template, with RouteseekEndpointAddress as the type to create.
 */
#include <Korvane/Mods/Common/CreateAddress.h>
#include <Korvane/Mods/Routeseek/ModuleExports.h>
#include <Korvane/Mods/Routeseek/RouteseekEndpointAddress.h>

Korvane::UniquePtr<Korvane::EndpointAddress> CreateEndpointAddress(const Korvane::Singletons::ServerPolicy* server,
                                                                   const Korvane::BasicString<wchar_t>& identifier)
{
    return Korvane::Mods::Common::CreateAddress<Korvane::Mods::Routeseek::RouteseekEndpointAddress>(identifier, server);
}
