/*
 * Gives the three listener classes their constructors and destructors out of line, all of them
 * defaulted.
 */
#include <Korvane/Listener.h>

namespace Korvane {

Listener::Listener() = default;
Listener::~Listener() = default;

PreListener::PreListener() = default;
PreListener::~PreListener() = default;

PostListener::PostListener() = default;
PostListener::~PostListener() = default;

} // namespace Korvane
