#pragma once

#include "UpdateChecker.h"

#include <memory>

class wxWindow;

namespace KorvaneShell {

class Config;

// The main frame's part once the check's event arrived: waits for the thread, shows the notice modally
// when a newer version was found and /CheckNewVersion is not 0, and writes 0 there when the user ticked
// its box. The check is gone afterwards. Nothing happens without a check (a second event).
void FinishUpdateCheck(std::unique_ptr<UpdateChecker::Holder> check, Config& config, wxWindow* parent);

} // namespace KorvaneShell
