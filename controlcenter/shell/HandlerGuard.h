#pragma once

#include <functional>

namespace KorvaneShell {

// Runs an event handler's work so that no exception reaches the toolkit (which would end the program):
// the failure's text goes to the toolkit's error log as it is.
void RunGuarded(const std::function<void()>& work);

} // namespace KorvaneShell
