#pragma once

#include <Korvane/Export.h>

#include <memory>

namespace Korvane {

namespace Io {
class Proactor;
}
class TunnelBuffer;

// What a connection's data path needs of the tunnel it is opened for: the engine's proactor, which runs
// all its completions, and the allocator registry it shares with the other connections of the tunnel.
class KORVANE_API Tunnel
{
public:
    virtual ~Tunnel();

    virtual Io::Proactor& GetProactor() const = 0;
    virtual std::shared_ptr<TunnelBuffer> GetBuffer() const = 0;
};

} // namespace Korvane
