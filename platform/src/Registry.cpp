/*
 * Looks up one setting by scanning the INI file afresh on each call, so an edit takes effect at
 * the next read.
 */
#include <Korvane/Platform/Registry.h>

#include <cstdlib>
#include <fstream>

namespace Korvane {
namespace Platform {

namespace {

// The "\r" lets files with Windows line ends work, as getline leaves it on the line.
std::string Trim(const std::string& text)
{
    const std::string::size_type first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

} // namespace

std::string GetRegistryFilePath()
{
    const char* path = std::getenv("KORVANE_REGISTRY_FILE");
    return path != nullptr && *path != '\0' ? path : "/etc/Korvane/registry.ini";
}

std::string ReadRegistryValue(const std::string& section, const std::string& key, const std::string& fallback)
{
    std::ifstream in(GetRegistryFilePath());
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            inSection = Trim(line.substr(1, line.size() - 2)) == section;
            continue;
        }
        const std::string::size_type equals = line.find('=');
        // The first match wins, even when a section appears twice. Splitting at the first '='
        // turns "a = b=c" into key "a" and value "b=c".
        if (inSection && equals != std::string::npos && Trim(line.substr(0, equals)) == key)
            return Trim(line.substr(equals + 1));
    }
    return fallback;
}

} // namespace Platform
} // namespace Korvane
