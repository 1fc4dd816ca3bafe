#pragma once

#include <string>

namespace Korvane {
namespace Legacy {

// Makes the folder owner-only (0700; the owner stays, a link is refused). A failure is a Warning and
// the migration goes on.
void ApplyFolderSecurity(const std::wstring& folder);

} // namespace Legacy
} // namespace Korvane
