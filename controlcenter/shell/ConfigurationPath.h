#pragma once

#include <string>

namespace KorvaneShell {

// The per-user configuration file: $XDG_CONFIG_HOME (when absolute), else $HOME/.config, then
// "Korvane/KorCC.ini". The folders above the file are created when missing. Empty when neither variable
// gives a folder or a level cannot be created: the configuration then lives in memory only.
std::string BuildConfigurationPath();

// The same, built once per process and kept.
const std::string& GetConfigurationPath();

} // namespace KorvaneShell
