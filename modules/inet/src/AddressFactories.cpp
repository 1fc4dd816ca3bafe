#include <Korvane/Mods/Inet/ModuleExports.h>
#include <Korvane/Mods/Inet/TcpEndpointAddress.h>
#include <Korvane/Mods/Inet/UdpEndpointAddress.h>

#include <Korvane/Mods/Common/ModuleEntry.h>

using Korvane::BasicString;
using Korvane::EndpointAddress;
using Korvane::UniquePtr;

UniquePtr<EndpointAddress> CreateTcpEndpointAddress(const Korvane::Singletons::ServerPolicy* server,
                                                    const BasicString<wchar_t>& identifier)
{
    Korvane::Mods::Common::CheckModuleStarted();
    return UniquePtr<EndpointAddress>(new Korvane::Mods::Inet::TcpEndpointAddress(identifier, server));
}

UniquePtr<EndpointAddress> CreateUdpEndpointAddress(const Korvane::Singletons::ServerPolicy* server,
                                                    const BasicString<wchar_t>& identifier)
{
    Korvane::Mods::Common::CheckModuleStarted();
    return UniquePtr<EndpointAddress>(new Korvane::Mods::Inet::UdpEndpointAddress(identifier, server));
}
