#pragma once

#include <Korvane/PipeNameRule.h>

#include <string>

namespace Korvane {
namespace Mods {
namespace Pipe {

// The shared rule (Korvane/PipeNameRule.h), which the editors check too.
using Helpers::IsValidPipeName;

// The socket file name of a valid pipe name: ASCII letters folded to lower case (pipe names ignore
// case), then the UTF-8 bytes with everything but [a-z0-9_-] written as %XX, behind "p_". So no name
// can give "." or "..", hold a slash, or be empty. Throws std::invalid_argument when the name holds a
// code point that UTF-8 cannot carry.
std::string EncodePipeFileName(const std::wstring& name);

} // namespace Pipe
} // namespace Mods
} // namespace Korvane
