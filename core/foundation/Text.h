#pragma once

// The core's text helpers: log texts with numbered placeholders, and wide texts narrowed to the log's
// ANSI set.

#include <Korvane/Error.h>
#include <Korvane/String.h>

#include <boost/format.hpp>

#include <initializer_list>
#include <string>

namespace Korvane {

// Numbered placeholders filled in order; a broken format throws boost's format error.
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

// UUIDs, identifiers and exception texts as the log writes them; the text ends at its first zero.
inline std::string Ansi(const BasicString<wchar_t>& text)
{
    return ConvertString(text).GetCStr();
}

inline std::string Ansi(const wchar_t* text)
{
    return ConvertString(text).GetCStr();
}

// The whole text, zeros included, for file names made from it.
std::string Ansi(const std::wstring& text);

} // namespace Korvane
