#pragma once

#include <Korvane/Singletons.h>

#include <boost/format.hpp>

#include <cstdint>
#include <string>

namespace Korvane {

enum LogLevel
{
    LEVEL_UNKNOWN = 0,
    LEVEL_TRACKING = 1,
    LEVEL_DEBUG = 2,
    LEVEL_INFO = 3,
    LEVEL_WARN = 4,
    LEVEL_ERROR = 5,
    LEVEL_SYSTEM_ERROR = 6,
    LEVEL_FATAL_ERROR = 7
};

namespace Singletons {

// The one log of the process. Every level starts off; the host attaches outputs and switches levels on.
// Each record is one line: local time, the level right-aligned in 12, ": ", the message, a full stop.
class KORVANE_API LogPolicy
{
public:
    void AppendDebug(const std::string& message);
    // Converts to the ANSI set only when Debug is on; never throws.
    void AppendDebug(const wchar_t* message);
    void AppendInfo(const std::string& message);
    void AppendWarn(const std::string& message);
    void AppendError(const std::string& message);
    void AppendSystemError(const std::string& message);
    void AppendFatalError(const std::string& message);

    bool IsDebugRegistrationOn() const;
    bool IsInfoRegistrationOn() const;
    bool IsWarnsRegistrationOn() const;
    bool IsCommonErrorsRegistrationOn() const;
    bool IsSystemErrorsRegistrationOn() const;
    bool IsFatalErrorsRegistrationOn() const;

    // A value above LEVEL_FATAL_ERROR means LEVEL_UNKNOWN.
    void SetLevelRegistrationState(LogLevel level, bool isOn);
    // Switches on every level at or above the given one and off every other.
    void SetMinimumRegistrationLevel(LogLevel level);
    // The level whose display name matches regardless of case; LEVEL_UNKNOWN when none does.
    LogLevel ResolveLevel(const char* name);

    bool AttachFile(const std::wstring& path);
    bool DetachFile(const std::wstring& path);
    bool AttachStdoutStream();
    bool AttachStderrStream();
    bool DetachStdoutStream();
    bool DetachStderrStream();

    uint64_t GetSize() const;
    // Local time of the last Warning record, in seconds counted as if it were UTC; 0 when none.
    int64_t GetLastWarnTime() const;
    // The same for the latest of Error, System error and Fatal error.
    int64_t GetLastErrorTime() const;

private:
    template <typename T, typename L, typename M>
    friend class Holder;

    LogPolicy();
    ~LogPolicy();
    LogPolicy(const LogPolicy&) = delete;
    LogPolicy& operator=(const LogPolicy&) = delete;

    void Append(LogLevel level, const std::string& message);

    class Implementation;
    Implementation* m_implementation;
};

typedef Holder<LogPolicy, PhoenixLifetime, MultiThreadingModel> LogHolder;
extern template class KORVANE_API Holder<LogPolicy, PhoenixLifetime, MultiThreadingModel>;

} // namespace Singletons

inline Singletons::LogPolicy& GetLog()
{
    return Singletons::LogHolder::GetInstance();
}

namespace Helpers {
KORVANE_API void AppendFormatError(Singletons::LogPolicy& log, const std::string& format);
}

// Debug records with numbered placeholders (%1%, %2%, ...), formatted only when Debug is on; a broken
// format writes the "Format-error" warning instead.
template <typename... Arguments>
void AppendDebugFormatted(Singletons::LogPolicy& log, const std::string& format, const Arguments&... arguments)
{
    if (!log.IsDebugRegistrationOn())
        return;
    std::string text;
    try {
        boost::format formatter(format);
        ((formatter % arguments), ...);
        text = formatter.str();
    } catch (...) {
        Helpers::AppendFormatError(log, format);
        return;
    }
    log.AppendDebug(text);
}

} // namespace Korvane
