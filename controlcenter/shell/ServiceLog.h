#pragma once

// The log viewer's model without a window: which records it lists and how, and how it follows the
// service's log as it grows.

#include "soapH.h"

#include <wx/colour.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class ServiceAdapter;

namespace KorvaneShell {

// The service's log as the viewer reads it; requests report their own failures.
class LogSource
{
public:
    virtual ~LogSource() {}
    virtual uint64_t GetLogSize() = 0;
    // The newest records, oldest first.
    virtual void GetLogRecords(uint32_t number, std::vector<kors__LogRecord>& records) = 0;
    virtual kors__LogLevel GetLogLevel() = 0;
    virtual void SetLogLevel(kors__LogLevel level) = 0;
};

// The service window's adapter as the source.
class AdapterLogSource : public LogSource
{
public:
    explicit AdapterLogSource(ServiceAdapter& adapter) : m_adapter(adapter) {}
    uint64_t GetLogSize() override;
    void GetLogRecords(uint32_t number, std::vector<kors__LogRecord>& records) override;
    kors__LogLevel GetLogLevel() override;
    void SetLogLevel(kors__LogLevel level) override;

private:
    ServiceAdapter& m_adapter;
};

// The level choice's texts, in the order of the protocol's levels 0 to 3.
extern const char* const kLogLevelChoices[4];
// The level a choice text stands for; any other text gives LOG_LEVEL_INFO.
kors__LogLevel LogLevelOfChoice(const wxString& text);

// Whether a record of the core's level (0 to 7, or above) is listed while the choice shows `shown`.
bool IsListedAtLevel(kors__LogLevel shown, unsigned recordLevel);

// Invalid colours stand for the list's defaults.
struct LogRowStyle
{
    wxString levelText;
    wxColour background;
    wxColour text;
    bool isBold = false;
};
LogRowStyle LogRowStyleOf(unsigned recordLevel);

// "2002-01-20 23:59:59.000" as "20.01.2002 23:59:59"; a text that does not read as a time is shown as it
// came.
wxString FormatLogTime(const std::string& time);

struct LogRow
{
    unsigned level = 0;
    wxString time;
    wxString message;
};

// A row as copied or saved: time, the level text right-aligned in 12, ": ", the message and LF.
wxString LogRowText(const LogRow& row);

// Saved as UTF-8 without a byte-order mark, replacing the file atomically with mode 0666 less the
// process's umask. False when it could not be written: an old file is then as it was.
bool SaveLogText(const std::string& path, const wxString& text);

// The listed rows, following the log. Growth asks the service for the new records only; a shrink or a
// growth past kLargestGrowth loads the newest kFullLoadRecords again; a size already listed changes nothing. At most kRowLimit rows
// are kept, the oldest dropped first.
class ServiceLogModel
{
public:
    static constexpr uint32_t kFullLoadRecords = 100;
    static constexpr uint64_t kLargestGrowth = 1000;
    static constexpr std::size_t kRowLimit = 5000;

    // What a change did to the rows.
    struct Change
    {
        bool isRebuilt = false;
        // Rows gone from the front, then rows added at the end (the last `appended` rows).
        std::size_t dropped = 0;
        std::size_t appended = 0;
    };

    // Reads the size; the shown level is LOG_LEVEL_INFO and there are no rows yet.
    explicit ServiceLogModel(LogSource& source);

    // The service's level becomes the shown level.
    void ReadLevel();

    kors__LogLevel GetShownLevel() const { return m_shownLevel; }
    const std::deque<LogRow>& GetRows() const { return m_rows; }

    // The newest records again, and the service's level.
    Change Load();
    // After the service reported a changed log size.
    Change Follow();
    // The user's choice: sent to the service, then a full load.
    Change ChooseLevel(kors__LogLevel level);

private:
    void Add(const std::vector<kors__LogRecord>& records, Change& change);

    LogSource& m_source;
    uint64_t m_size;
    kors__LogLevel m_shownLevel;
    std::deque<LogRow> m_rows;
};

} // namespace KorvaneShell
