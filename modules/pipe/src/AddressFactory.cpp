/*
 * Turns an identifier into a pipe address through the shared creation helper, passing on the text
 * alone without the server policy.
 */
#include "PipeEndpointAddress.h"

#include <Korvane/Mods/Common/CreateAddress.h>
#include <Korvane/Mods/Pipe/ModuleExports.h>

Korvane::UniquePtr<Korvane::EndpointAddress> CreateEndpointAddress(const Korvane::Singletons::ServerPolicy*,
                                                                   const Korvane::BasicString<wchar_t>& identifier)
{
    return Korvane::Mods::Common::CreateAddress<Korvane::Mods::Pipe::PipeEndpointAddress>(identifier);
}
