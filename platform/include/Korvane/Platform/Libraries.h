#pragma once

#include <string>
#include <vector>

namespace Korvane {
namespace Platform {

// The folder of the shared library (or program) that holds the given address; empty when unknown.
std::string GetLibraryFolder(const void* addressInLibrary);

// The absolute folders listed in KORVANE_MODULE_PATH (colon-separated), in order; others are skipped.
std::vector<std::string> GetModulePathFolders();

} // namespace Platform
} // namespace Korvane
