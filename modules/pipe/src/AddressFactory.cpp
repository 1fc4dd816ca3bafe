#include "PipeEndpointAddress.h"

#include <Korvane/Mods/Common/ModuleEntry.h>
#include <Korvane/Mods/Pipe/ModuleExports.h>

using Korvane::BasicString;
using Korvane::EndpointAddress;
using Korvane::UniquePtr;

UniquePtr<EndpointAddress> CreateEndpointAddress(const Korvane::Singletons::ServerPolicy*,
                                                 const BasicString<wchar_t>& identifier)
{
    Korvane::Mods::Common::CheckModuleStarted();
    return UniquePtr<EndpointAddress>(new Korvane::Mods::Pipe::PipeEndpointAddress(identifier));
}
