#include "FolderSecurity.h"

#include "LegacyLog.h"

#include <Korvane/Error.h>
#include <Korvane/Platform/Files.h>
#include <Korvane/Platform/TextCodec.h>

namespace Korvane {
namespace Legacy {

void ApplyFolderSecurity(const std::wstring& folder)
{
    // A final "/" would make the system follow a link at the folder's name.
    std::string native = Platform::WidePathToNative(folder);
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();
    if (const int error = Platform::SetFolderMode(native, 0700))
        GetLog().AppendWarn(FormatLogText("Could not apply security settings for \"%1%\": %2%.", folder,
                                          Error(error).GetString()));
}

} // namespace Legacy
} // namespace Korvane
