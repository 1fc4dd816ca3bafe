/*
 * Derives the settings file's path from the environment and creates its folder. An empty string
 * carries failure from step to step, and GetConfigurationPath keeps its first result, even an
 * empty one.
 */
#include "ConfigurationPath.h"

#include <boost/filesystem.hpp>

#include <cstdlib>

namespace KorvaneShell {

namespace {

std::string UserConfigFolder()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.config";
    return std::string();
}

} // namespace

std::string BuildConfigurationPath()
{
    const std::string base = UserConfigFolder();
    if (base.empty())
        return std::string();
    const std::string folder = base + "/Korvane";
    boost::system::error_code error;
    // The error_code overloads report a filesystem failure without throwing, so it ends as an
    // empty path.
    boost::filesystem::create_directories(folder, error);
    if (error || !boost::filesystem::is_directory(folder, error))
        return std::string();
    return folder + "/KorCC.ini";
}

const std::string& GetConfigurationPath()
{
    static const std::string path = BuildConfigurationPath();
    return path;
}

} // namespace KorvaneShell
