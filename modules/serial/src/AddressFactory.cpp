/*
 * Turns the identifier text of a serial line into a SerialEndpointAddress, handed to the caller as
 * a plain EndpointAddress; the server policy is ignored.
 */
#include <Korvane/Mods/Common/CreateAddress.h>
#include <Korvane/Mods/Serial/ModuleExports.h>
#include <Korvane/Mods/Serial/SerialEndpointAddress.h>

Korvane::UniquePtr<Korvane::EndpointAddress> CreateEndpointAddress(const Korvane::Singletons::ServerPolicy*,
                                                                   const Korvane::BasicString<wchar_t>& identifier)
{
    return Korvane::Mods::Common::CreateAddress<Korvane::Mods::Serial::SerialEndpointAddress>(identifier);
}
