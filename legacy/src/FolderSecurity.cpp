#include "FolderSecurity.h"

#include "LegacyLog.h"

#include <Korvane/Error.h>
#include <Korvane/Platform/Files.h>
#include <Korvane/Platform/TextCodec.h>

namespace Korvane {
namespace Legacy {

void ApplyFolderSecurity(const std::wstring& folder)
{
    if (const int error = Platform::SetFolderMode(Platform::WidePathToNative(folder), 0700))
        GetLog().AppendWarn(FormatLogText("Could not apply security settings for \"%1%\": %2%.", folder,
                                          Error(error).GetString()));
}

} // namespace Legacy
} // namespace Korvane
