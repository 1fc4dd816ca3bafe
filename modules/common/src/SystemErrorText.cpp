/*
 * Fills the caller's format through boost, which throws unless the highest placeholder in it is
 * exactly %2%.
 */
#include <Korvane/Mods/Common/SystemErrorText.h>

#include <Korvane/Error.h>

#include <boost/format.hpp>

namespace Korvane {
namespace Mods {
namespace Common {

std::wstring FormatSystemError(const wchar_t* format, int code)
{
    return (boost::wformat(format) % Error(code).GetString().GetCStr() % code).str();
}

} // namespace Common
} // namespace Mods
} // namespace Korvane
