#pragma once

#include <Korvane/Log.h>
#include <Korvane/String.h>

#include <string>

namespace Korvane {

// UUIDs and identifiers are written in the log's ANSI set.
inline std::string Ansi(const BasicString<wchar_t>& text)
{
    return ConvertString(text).GetCStr();
}

inline std::string Ansi(const wchar_t* text)
{
    return ConvertString(text).GetCStr();
}

} // namespace Korvane
