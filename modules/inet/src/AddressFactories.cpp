/*
 * Implements the exported factories for the two address kinds. Both delegate to CreateAddress,
 * which checks the module's start before it constructs anything, so a failed start is reported
 * even when the identifier is malformed too.
 */
#include <Korvane/Mods/Inet/ModuleExports.h>
#include <Korvane/Mods/Inet/TcpEndpointAddress.h>
#include <Korvane/Mods/Inet/UdpEndpointAddress.h>

#include <Korvane/Mods/Common/CreateAddress.h>

using Korvane::BasicString;
using Korvane::EndpointAddress;
using Korvane::UniquePtr;
using Korvane::Mods::Common::CreateAddress;

UniquePtr<EndpointAddress> CreateTcpEndpointAddress(const Korvane::Singletons::ServerPolicy* server,
                                                    const BasicString<wchar_t>& identifier)
{
    // The argument order turns round here: the export takes the server first, the constructor the
    // identifier.
    return CreateAddress<Korvane::Mods::Inet::TcpEndpointAddress>(identifier, server);
}

UniquePtr<EndpointAddress> CreateUdpEndpointAddress(const Korvane::Singletons::ServerPolicy* server,
                                                    const BasicString<wchar_t>& identifier)
{
    return CreateAddress<Korvane::Mods::Inet::UdpEndpointAddress>(identifier, server);
}
