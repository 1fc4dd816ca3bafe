/*
 * Finds a module file by trying this library's own folder first, then the module path folders in
 * order; the first existing path wins.
 */
#include <Korvane/Dll.h>

#include <Korvane/Platform/Libraries.h>

#include <unistd.h>

namespace Korvane {
namespace Helpers {

std::string LocateModule(const std::string& fileName)
{
    std::vector<std::string> folders{Platform::GetLibraryFolder(reinterpret_cast<const void*>(&LocateModule))};
    for (const std::string& folder : Platform::GetModulePathFolders())
        folders.push_back(folder);
    for (const std::string& folder : folders) {
        if (folder.empty())
            continue;
        const std::string path = folder + "/" + fileName;
        if (::access(path.c_str(), F_OK) == 0)
            return path;
    }
    // No match is not an error here: the bare name comes back without a folder.
    return fileName;
}

} // namespace Helpers
} // namespace Korvane
