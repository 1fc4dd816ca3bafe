#pragma once

#include <string>

namespace Korvane {
namespace Platform {

// The machine settings that Windows keeps in the registry, kept in an INI file instead:
// $KORVANE_REGISTRY_FILE, else /etc/Korvane/registry.ini. Sections are named like registry keys
// ("[SOFTWARE\Korvane\Service]"), backslashes kept; names compare exactly; the value is the text after
// the first '=' with surrounding blanks removed.
std::string GetRegistryFilePath();

// The value, or the fallback when the file, the section or the key is missing or unreadable.
std::string ReadRegistryValue(const std::string& section, const std::string& key, const std::string& fallback);

} // namespace Platform
} // namespace Korvane
