#pragma once

#include <Korvane/Log.h>
#include <Korvane/String.h>

#include <boost/format.hpp>

#include <string>

namespace Korvane {
namespace Legacy {

// Prefixes of the messages about earlier formats.
const char* const kRulesPrefix = "Legacy version supports (rules migration): ";
const char* const kServiceConfigurationPrefix = "Legacy version supports (service configuration migration): ";
const char* const kGeneralPrefix = "Legacy version supports: ";

namespace Detail {

template <typename T>
const T& LogArgument(const T& value)
{
    return value;
}

// Wide values enter log texts in the ANSI set, as every log text does.
inline std::string LogArgument(const WideString& value)
{
    return ConvertString(value).GetCStr();
}

inline std::string LogArgument(const std::wstring& value)
{
    return LogArgument(WideString(value.c_str()));
}

} // namespace Detail

// A log text from a format with numbered placeholders.
template <typename... Arguments>
std::string FormatLogText(const std::string& format, const Arguments&... arguments)
{
    boost::format formatter(format);
    ((formatter % Detail::LogArgument(arguments)), ...);
    return formatter.str();
}

} // namespace Legacy
} // namespace Korvane
