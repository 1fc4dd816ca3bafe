/*
 * Keeps the log: turns each message into one time-stamped line and writes it to all attached files
 * and standard streams. The level-specific methods test their flag without a lock and then call
 * Append, which builds the line first and takes outputMutex only for writing and for updating the
 * counters. The same mutex covers attaching, detaching and the getters for size and times. It is
 * not recursive, so code that holds it must not log.
 */
#include <Korvane/Log.h>

#include <Korvane/String.h>

#include <Korvane/Platform/TextCodec.h>
#include <Korvane/Platform/Threads.h>

#include "foundation/LocalTimeStamp.h"
#include "foundation/MultipleStream.h"
#include "foundation/SingletonHolderImplementation.h"

#include <boost/filesystem.hpp>

#include <atomic>
#include <cctype>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>

namespace Korvane {
namespace Singletons {

// Emits Holder's members for the log in this translation unit; their definitions come from
// SingletonHolderImplementation.h.
template class Holder<LogPolicy, PhoenixLifetime, MultiThreadingModel>;

namespace {

const int kLevelCount = 8;
// Indexed by LogLevel, so the order must follow the enumeration. ResolveLevel also matches against
// these names, which makes them input values as well as output.
const char* const kLevelNames[kLevelCount] = {"Unknown", "Tracking",     "Debug",      "Information",
                                              "Warning", "Error",        "System error", "Fatal error"};

// A negative level becomes a huge unsigned value, so one comparison rejects both ends of the
// range.
LogLevel Clamp(LogLevel level)
{
    return static_cast<unsigned>(level) < static_cast<unsigned>(kLevelCount) ? level : LEVEL_UNKNOWN;
}

std::string Lowered(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The protocol reports local time counted as if it were UTC, in whole seconds.
int64_t LocalSecondsAsUtc(std::time_t utcSeconds)
{
    // Zero stands for "nothing logged yet" and must stay zero instead of being moved by the zone
    // offset.
    if (utcSeconds <= 0)
        return 0;
    std::tm local{};
    localtime_r(&utcSeconds, &local);
    // timegm reads the local fields as UTC. Two hours east of UTC, 1000 becomes 8200; five hours
    // west it would be -17000, which is returned as 0.
    const int64_t result = static_cast<int64_t>(timegm(&local));
    return result < 0 ? 0 : result;
}

// A message must stay one record: CR and LF inside it would forge further lines.
std::string MakeLine(const std::string& time, LogLevel level, const std::string& message)
{
    std::string line;
    line.reserve(time.size() + message.size() + 16);
    line += time;
    line += ' ';
    const std::string name = kLevelNames[level];
    // Right-aligns the name to 12 characters, the length of "System error", so that the messages
    // line up. "Debug" gets 7 spaces in front.
    line.append(name.size() < 12 ? 12 - name.size() : 0, ' ');
    line += name;
    line += ": ";
    for (char c : message)
        line += (c == '\r' || c == '\n') ? ' ' : c;
    // Each record ends in a full stop; a message that already has one gets no second.
    if (message.empty() || message.back() != '.')
        line += '.';
    line += '\n';
    return line;
}

} // namespace

class LogPolicy::Implementation
{
public:
    // Every level starts switched off, so the level-specific methods write nothing until a level
    // is enabled.
    Implementation() : count(0)
    {
        for (int i = 0; i < kLevelCount; ++i) {
            isOn[i].store(false, std::memory_order_relaxed);
            lastTime[i] = 0;
        }
    }

    // Runs before the members are destroyed, while the attached files are still open.
    ~Implementation() { stream.flush(); }

    // The buffer is only borrowed: it must outlive its attachment. Failure to lock or to allocate
    // is reported as false.
    bool AttachStandard(std::streambuf* target)
    {
        try {
            std::lock_guard<std::mutex> guard(outputMutex);
            stream.GetBuffer().Attach(target);
            return true;
        } catch (...) {
            return false;
        }
    }

    bool DetachStandard(std::streambuf* target)
    {
        try {
            std::lock_guard<std::mutex> guard(outputMutex);
            return stream.GetBuffer().Detach(target);
        } catch (...) {
            return false;
        }
    }

    // Guards stream, files, lastTime and count.
    std::mutex outputMutex;
    Helpers::MultipleStream<char> stream;
    // Owns the open files by native path; stream holds bare pointers to their buffers, so a file
    // must be detached before its entry goes.
    std::map<std::string, std::shared_ptr<std::ofstream>> files;
    // Serialises whole-range level changes, so that two of them cannot leave a mixture of both.
    std::mutex levelsMutex;
    // Relaxed access is enough, because a flag publishes no other data.
    std::atomic<bool> isOn[kLevelCount];
    std::time_t lastTime[kLevelCount];
    uint64_t count;
};

LogPolicy::LogPolicy() : m_implementation(new Implementation())
{
}

LogPolicy::~LogPolicy()
{
    delete m_implementation;
}

// Does not test whether the level is on; that is the caller's part. The level indexes arrays
// directly and must be within 0 to 7.
void LogPolicy::Append(LogLevel level, const std::string& message)
{
    const LocalTimeStamp clock = ReadLocalTimeStamp();
    const std::string line = MakeLine(clock.text, level, message);
    Implementation& impl = *m_implementation;
    std::lock_guard<std::mutex> guard(impl.outputMutex);
    impl.stream.write(line.data(), static_cast<std::streamsize>(line.size()));
    impl.stream.flush();
    // An error state left on the stream would make it refuse every later write.
    impl.stream.clear();
    ++impl.count;
    // The clock is read before the lock, so threads may arrive out of time order; the comparison
    // keeps the time from moving back.
    if (clock.utcSeconds > impl.lastTime[level])
        impl.lastTime[level] = clock.utcSeconds;
}

// Puts the calling thread's id before the message. If building that text fails, the plain message
// is written instead.
void LogPolicy::AppendDebug(const std::string& message)
{
    if (!IsDebugRegistrationOn())
        return;
    std::string text;
    try {
        text = std::to_string(Platform::GetCurrentThreadId()) + ' ' + message;
    } catch (...) {
        Append(LEVEL_DEBUG, message);
        return;
    }
    Append(LEVEL_DEBUG, text);
}

void LogPolicy::AppendDebug(const wchar_t* message)
{
    // Tested here as well as in the narrow overload, to spare the conversion while debug is off.
    if (!IsDebugRegistrationOn())
        return;
    try {
        AppendDebug(std::string(ConvertString(message).GetCStr()));
    } catch (...) {
    }
}

// The flag is tested before Append, so a disabled level costs one atomic load and no formatting.
#define KORVANE_LOG_APPEND(Member, Level)                                                           \
    void LogPolicy::Member(const std::string& message)                                              \
    {                                                                                               \
        if (m_implementation->isOn[Level].load(std::memory_order_relaxed))                          \
            Append(Level, message);                                                                 \
    }

KORVANE_LOG_APPEND(AppendInfo, LEVEL_INFO)
KORVANE_LOG_APPEND(AppendWarn, LEVEL_WARN)
KORVANE_LOG_APPEND(AppendError, LEVEL_ERROR)
KORVANE_LOG_APPEND(AppendSystemError, LEVEL_SYSTEM_ERROR)
KORVANE_LOG_APPEND(AppendFatalError, LEVEL_FATAL_ERROR)

bool LogPolicy::IsDebugRegistrationOn() const
{
    return m_implementation->isOn[LEVEL_DEBUG].load(std::memory_order_relaxed);
}

bool LogPolicy::IsInfoRegistrationOn() const
{
    return m_implementation->isOn[LEVEL_INFO].load(std::memory_order_relaxed);
}

bool LogPolicy::IsWarnsRegistrationOn() const
{
    return m_implementation->isOn[LEVEL_WARN].load(std::memory_order_relaxed);
}

bool LogPolicy::IsCommonErrorsRegistrationOn() const
{
    return m_implementation->isOn[LEVEL_ERROR].load(std::memory_order_relaxed);
}

bool LogPolicy::IsSystemErrorsRegistrationOn() const
{
    return m_implementation->isOn[LEVEL_SYSTEM_ERROR].load(std::memory_order_relaxed);
}

bool LogPolicy::IsFatalErrorsRegistrationOn() const
{
    return m_implementation->isOn[LEVEL_FATAL_ERROR].load(std::memory_order_relaxed);
}

void LogPolicy::SetLevelRegistrationState(LogLevel level, bool isOn)
{
    m_implementation->isOn[Clamp(level)].store(isOn, std::memory_order_relaxed);
}

// Sets every flag, switching lower levels off as well: 4 turns on 4 to 7 and turns off 0 to 3. A
// value of 8 or more switches everything off.
void LogPolicy::SetMinimumRegistrationLevel(LogLevel level)
{
    std::lock_guard<std::mutex> guard(m_implementation->levelsMutex);
    for (int i = 0; i < kLevelCount; ++i)
        m_implementation->isOn[i].store(static_cast<unsigned>(i) >= static_cast<unsigned>(level),
                                        std::memory_order_relaxed);
}

// Compares without regard to case: "system error" gives index 6. Null, unmatched names and
// failures all give LEVEL_UNKNOWN.
LogLevel LogPolicy::ResolveLevel(const char* name)
{
    try {
        if (name == nullptr)
            return LEVEL_UNKNOWN;
        const std::string wanted = Lowered(name);
        for (int i = 0; i < kLevelCount; ++i) {
            if (Lowered(kLevelNames[i]) == wanted)
                return static_cast<LogLevel>(i);
        }
    } catch (...) {
    }
    return LEVEL_UNKNOWN;
}

// Opens the file for appending, creating its folder if needed. A folder error is only logged; the
// open that follows decides the result.
bool LogPolicy::AttachFile(const std::wstring& path)
{
    try {
        const boost::filesystem::path native(Platform::WidePathToNative(path));
        const boost::filesystem::path folder = native.parent_path();
        if (!folder.empty()) {
            boost::system::error_code error;
            boost::filesystem::create_directories(folder, error);
            // Written before the output mutex is taken: nothing under it may write to the log.
            if (error)
                AppendError("Log: could not create directory for attached file: \"" + error.message() + "\".");
        }
        Implementation& impl = *m_implementation;
        std::lock_guard<std::mutex> guard(impl.outputMutex);
        const std::string key = native.string();
        // The same path again succeeds without a second open, so lines are not doubled. Paths are
        // compared as text, not resolved.
        if (impl.files.count(key) != 0)
            return true;
        auto file = std::make_shared<std::ofstream>(key, std::ios::out | std::ios::app);
        if (!file->good())
            return false;
        // Stored before attaching, so the stream never points to a file without an owner. If
        // attaching throws, erasing the entry closes the file.
        impl.files[key] = file;
        try {
            impl.stream.GetBuffer().Attach(file->rdbuf());
        } catch (...) {
            impl.files.erase(key);
            return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool LogPolicy::DetachFile(const std::wstring& path)
{
    try {
        const std::string key = boost::filesystem::path(Platform::WidePathToNative(path)).string();
        Implementation& impl = *m_implementation;
        std::lock_guard<std::mutex> guard(impl.outputMutex);
        auto found = impl.files.find(key);
        if (found == impl.files.end())
            return false;
        // The order matters: the stream must drop the pointer before the file is closed and its
        // buffer destroyed.
        impl.stream.GetBuffer().Detach(found->second->rdbuf());
        found->second->close();
        impl.files.erase(found);
        return true;
    } catch (...) {
        return false;
    }
}

bool LogPolicy::AttachStdoutStream()
{
    return m_implementation->AttachStandard(std::cout.rdbuf());
}

bool LogPolicy::AttachStderrStream()
{
    return m_implementation->AttachStandard(std::cerr.rdbuf());
}

bool LogPolicy::DetachStdoutStream()
{
    return m_implementation->DetachStandard(std::cout.rdbuf());
}

bool LogPolicy::DetachStderrStream()
{
    return m_implementation->DetachStandard(std::cerr.rdbuf());
}

uint64_t LogPolicy::GetSize() const
{
    std::lock_guard<std::mutex> guard(m_implementation->outputMutex);
    return m_implementation->count;
}

int64_t LogPolicy::GetLastWarnTime() const
{
    std::lock_guard<std::mutex> guard(m_implementation->outputMutex);
    return LocalSecondsAsUtc(m_implementation->lastTime[LEVEL_WARN]);
}

// Takes the latest time among the three error levels, or 0 if none was logged. The conversion to
// local time runs after the lock is released.
int64_t LogPolicy::GetLastErrorTime() const
{
    std::time_t latest = 0;
    {
        std::lock_guard<std::mutex> guard(m_implementation->outputMutex);
        for (LogLevel level : {LEVEL_ERROR, LEVEL_SYSTEM_ERROR, LEVEL_FATAL_ERROR})
            latest = std::max(latest, m_implementation->lastTime[level]);
    }
    return LocalSecondsAsUtc(latest);
}

} // namespace Singletons

namespace Helpers {

// Reported as a warning, so it appears only while that level is on.
void AppendFormatError(Singletons::LogPolicy& log, const std::string& format)
{
    log.AppendWarn("Format-error for the string \"" + format + "\".");
}

} // namespace Helpers
} // namespace Korvane
