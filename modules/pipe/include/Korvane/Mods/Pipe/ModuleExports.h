#pragma once

// The module's plain C export, which the core's modules factory binds to the scheme "pipe".

#include <Korvane/EndpointAddress.h>
#include <Korvane/Mods/Pipe/Export.h>

namespace Korvane {
namespace Singletons {
class ServerPolicy;
}
} // namespace Korvane

extern "C" {

// The identifier is the pipe name, the text after "pipe://". The socket file's folder is taken from the
// environment at this call. Throws Korvane::InvalidLinkException for a name that cannot be a pipe.
KORMODPIPE_API Korvane::UniquePtr<Korvane::EndpointAddress>
CreateEndpointAddress(const Korvane::Singletons::ServerPolicy* server, const Korvane::BasicString<wchar_t>& identifier);
}
