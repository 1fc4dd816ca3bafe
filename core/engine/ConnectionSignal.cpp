/*
 * Gives the signal its defaulted constructor and destructor, defined out of line.
 */
#include <Korvane/ConnectionSignal.h>

namespace Korvane {

ConnectionSignal::ConnectionSignal() = default;

ConnectionSignal::~ConnectionSignal() = default;

} // namespace Korvane
