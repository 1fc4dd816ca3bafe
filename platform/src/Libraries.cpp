/*
 * Finds folders to load modules from, either beside the code that holds a given address or from an
 * environment variable.
 */
#include <Korvane/Platform/Libraries.h>

#include <cstdlib>
#include <dlfcn.h>
#include <sstream>

namespace Korvane {
namespace Platform {

std::string GetLibraryFolder(const void* addressInLibrary)
{
    Dl_info info{};
    // dladdr returns 0 when no loaded object holds the address.
    if (::dladdr(addressInLibrary, &info) == 0 || info.dli_fname == nullptr)
        return std::string();
    const std::string path = info.dli_fname;
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::vector<std::string> GetModulePathFolders()
{
    std::vector<std::string> folders;
    const char* value = std::getenv("KORVANE_MODULE_PATH");
    if (value == nullptr)
        return folders;
    std::istringstream list(value);
    // "/a::b:/c" gives "/a" and "/c": the empty and the relative entry are dropped.
    for (std::string folder; std::getline(list, folder, ':');)
        if (!folder.empty() && folder[0] == '/')
            folders.push_back(folder);
    return folders;
}

} // namespace Platform
} // namespace Korvane
