#pragma once

#include <string>

namespace Korvane {
namespace Legacy {

// A path text taken over from an earlier configuration. Only an absolute POSIX path (a leading "/" and
// no "\") stays: a drive-letter, UNC or relative path becomes the configuration folder plus its last
// element (split at "\" and "/"), or plus `defaultName` when that element is empty, "." or "..", and the
// replacement is logged as a Warning naming `element`.
std::wstring MapImportedPath(const char* element, const std::wstring& text, const std::wstring& folder,
                             const wchar_t* defaultName);

} // namespace Legacy
} // namespace Korvane
