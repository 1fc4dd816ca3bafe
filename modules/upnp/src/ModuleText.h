/*
 * Converts between the module's narrow and wide texts and fills Boost formats from argument lists.
 * FormatWide passes its arguments through the Widen overloads, which turn narrow text wide and
 * hand other types on unchanged.
 */
#pragma once

#include <Korvane/String.h>

#include <boost/format.hpp>

#include <string>

namespace Korvane {
namespace Mods {
namespace Upnp {

inline std::wstring Wide(const std::string& ansi)
{
    return ConvertString(ansi.c_str()).GetCStr();
}

inline std::string Narrow(const std::wstring& wide)
{
    return ConvertString(wide.c_str()).GetCStr();
}

inline std::wstring Widen(const std::string& ansi)
{
    return Wide(ansi);
}

inline std::wstring Widen(const char* ansi)
{
    return Wide(ansi);
}

template <typename Number>
const Number& Widen(const Number& number)
{
    // Returns the caller's own argument by reference, without a copy.
    return number;
}

// A wide text from a format whose arguments are narrow texts or numbers.
template <typename... Arguments>
std::wstring FormatWide(const wchar_t* format, const Arguments&... arguments)
{
    // Arguments are fed from left to right, so the first becomes %1%; Boost throws when their
    // number does not fit the format.
    boost::wformat formatter(format);
    ((formatter % Widen(arguments)), ...);
    return formatter.str();
}

template <typename... Arguments>
std::string FormatNarrow(const char* format, const Arguments&... arguments)
{
    boost::format formatter(format);
    ((formatter % arguments), ...);
    return formatter.str();
}

} // namespace Upnp
} // namespace Mods
} // namespace Korvane
