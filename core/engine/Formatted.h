#pragma once

#include <Korvane/Error.h>
#include <Korvane/String.h>

#include <boost/format.hpp>

#include <string>

namespace Korvane {

// The engine's log texts: numbered placeholders filled in order.
template <typename... Arguments>
std::string FormatText(const char* format, const Arguments&... arguments)
{
    boost::format formatter(format);
    (void)std::initializer_list<int>{((void)(formatter % arguments), 0)...};
    return formatter.str();
}

// A system error's message in the log's character set.
inline std::string GetErrorText(int code)
{
    return ConvertString(Error(code).GetString()).GetCStr();
}

} // namespace Korvane
