#include <Korvane/Mods/Common/ModuleEntry.h>
#include <Korvane/Mods/Serial/ModuleExports.h>
#include <Korvane/Mods/Serial/SerialEndpointAddress.h>

using Korvane::BasicString;
using Korvane::EndpointAddress;
using Korvane::UniquePtr;

UniquePtr<EndpointAddress> CreateEndpointAddress(const Korvane::Singletons::ServerPolicy*,
                                                 const BasicString<wchar_t>& identifier)
{
    Korvane::Mods::Common::CheckModuleStarted();
    return UniquePtr<EndpointAddress>(new Korvane::Mods::Serial::SerialEndpointAddress(identifier));
}
