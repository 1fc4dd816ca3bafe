#include "engine/Tunnel.h"

#include <Korvane/ConnectionSignal.h>

namespace Korvane {

ConnectionSignal::ConnectionSignal() = default;

ConnectionSignal::~ConnectionSignal() = default;

Tunnel::~Tunnel() = default;

} // namespace Korvane
