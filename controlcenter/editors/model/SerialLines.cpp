#include "SerialLines.h"

#include <algorithm>
#include <filesystem>

namespace Editors {

std::vector<std::wstring> ListLocalSerialLines(const std::string& ttyClassFolder)
{
    namespace fs = std::filesystem;
    std::vector<std::wstring> lines;
    std::error_code error;
    for (fs::directory_iterator entry(ttyClassFolder, error), end; !error && entry != end; entry.increment(error)) {
        // The entries are links into the device tree; "device" is a link too, tested as such.
        std::error_code deviceError;
        if (fs::exists(fs::symlink_status(entry->path() / "device", deviceError)))
            lines.push_back(L"/dev/" + entry->path().filename().wstring());
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

} // namespace Editors
