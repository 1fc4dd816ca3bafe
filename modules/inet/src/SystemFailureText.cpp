/*
 * Builds a failure text by filling a caller's format with the message for an error number.
 */
#include "SystemFailureText.h"

#include <Korvane/Error.h>

#include <boost/format.hpp>

namespace Korvane {
namespace Mods {
namespace Inet {

std::wstring FormatSystemFailure(const wchar_t* format, int code)
{
    return (boost::wformat(format) % Error(code).GetString().GetCStr() % code).str();
}

} // namespace Inet
} // namespace Mods
} // namespace Korvane
