/*
 * Turns the service's log records into filtered, formatted rows and keeps them in step with the
 * log. ServiceLogModel gets sizes and records from a LogSource, Add filters and converts them, and
 * the returned Change tells a view which rows went and came. Follow compares the new size with
 * m_size to choose between no change, an increment and a Load. Construction reads only the size,
 * so records already in the log are listed after a full load.
 */
#include "ServiceLog.h"

#include "ServiceAdapter.h"

#include <Korvane/Platform/Files.h>
#include <Korvane/Platform/TextCodec.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <algorithm>
#include <exception>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace KorvaneShell {

uint64_t AdapterLogSource::GetLogSize()
{
    return m_adapter.GetLogSize();
}

void AdapterLogSource::GetLogRecords(uint32_t number, std::vector<kors__LogRecord>& records)
{
    m_adapter.GetLogRecords(number, records);
}

kors__LogLevel AdapterLogSource::GetLogLevel()
{
    return m_adapter.GetLogLevel();
}

void AdapterLogSource::SetLogLevel(kors__LogLevel level)
{
    m_adapter.SetLogLevel(level);
}

const char* const kLogLevelChoices[4] = {"debugging", "full", "warnings and errors", "only errors"};

kors__LogLevel LogLevelOfChoice(const wxString& text)
{
    if (text == kLogLevelChoices[0])
        return LOG_LEVEL_DEBUG;
    if (text == kLogLevelChoices[2])
        return LOG_LEVEL_WARN;
    if (text == kLogLevelChoices[3])
        return LOG_LEVEL_ERROR;
    // "full" has no test of its own and ends here together with unknown texts.
    return LOG_LEVEL_INFO;
}

// With the choice at 2 the bound is 4, so a record of level 3 is hidden and one of 4 is listed. At
// 3 the bound is 5, which leaves errors only.
bool IsListedAtLevel(kors__LogLevel shown, unsigned recordLevel)
{
    // Information is the core's level 3; each protocol level above debugging hides one more level.
    return recordLevel > 4 || recordLevel >= static_cast<unsigned>(shown) + 2 || shown == LOG_LEVEL_DEBUG;
}

LogRowStyle LogRowStyleOf(unsigned recordLevel)
{
    // A level above 7 matches no branch: it is listed, but with an empty level text and the
    // default colours.
    LogRowStyle style;
    if (recordLevel <= 2) {
        style.levelText = "Debugging";
        style.text = wxColour(150, 150, 150);
    } else if (recordLevel == 3) {
        style.levelText = "Information";
    } else if (recordLevel == 4) {
        style.levelText = "Warning";
        style.background = wxColour(255, 255, 153);
        style.text = wxColour(255, 120, 0);
        style.isBold = true;
    } else if (recordLevel <= 7) {
        style.levelText = "Error";
        style.background = wxColour(255, 200, 200);
        style.text = wxColour(204, 0, 0);
        style.isBold = true;
    }
    return style;
}

wxString FormatLogTime(const std::string& time)
{
    // A text that cannot be parsed throws, and a special value fails the test below; both end at
    // the raw text. Fractions of a second are cut off, not rounded.
    try {
        const boost::posix_time::ptime parsed = boost::posix_time::time_from_string(time);
        if (!parsed.is_special()) {
            const boost::gregorian::date day = parsed.date();
            const boost::posix_time::time_duration clock = parsed.time_of_day();
            return wxString::Format("%02d.%02d.%4d %02d:%02d:%02d", static_cast<int>(day.day()),
                                    static_cast<int>(day.month()), static_cast<int>(day.year()),
                                    static_cast<int>(clock.hours()), static_cast<int>(clock.minutes()),
                                    static_cast<int>(clock.seconds()));
        }
    } catch (const std::exception&) {
    }
    return wxString(Korvane::Platform::AnsiToWide(time.data(), time.size()));
}

wxString LogRowText(const LogRow& row)
{
    return row.time + " " + wxString::Format("%12s", LogRowStyleOf(row.level).levelText) + ": " + row.message +
           "\n";
}

namespace {

// Read, not set and reset: another thread may create a file meanwhile.
mode_t ProcessUmask()
{
    // The mask stands there in octal, hence base 8; stoul skips the blank space after the colon.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "Umask:") == 0)
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    return 022;
}

} // namespace

bool SaveLogText(const std::string& path, const wxString& text)
{
    // With a umask of 022 the file gets mode 0644.
    return Korvane::Platform::ReplaceFileAtomically(path, text.utf8_string(), 0666 & ~ProcessUmask()) == 0;
}

ServiceLogModel::ServiceLogModel(LogSource& source)
    : m_source(source), m_size(source.GetLogSize()), m_shownLevel(LOG_LEVEL_INFO)
{
}

void ServiceLogModel::ReadLevel()
{
    m_shownLevel = m_source.GetLogLevel();
}

ServiceLogModel::Change ServiceLogModel::Load()
{
    Change change;
    change.isRebuilt = true;
    // The former rows count as dropped even if the same records come back, so a view must not
    // carry row positions over a load.
    change.dropped = m_rows.size();
    m_rows.clear();
    std::vector<kors__LogRecord> records;
    m_source.GetLogRecords(kFullLoadRecords, records);
    // Must come before Add, which filters by the shown level.
    m_shownLevel = m_source.GetLogLevel();
    Add(records, change);
    return change;
}

ServiceLogModel::Change ServiceLogModel::Follow()
{
    const uint64_t previous = m_size;
    m_size = m_source.GetLogSize();
    // The adapter reports one change more than once (a poll of its own and one a request asked for): a size
    // already listed is nothing new, and a rebuild then would drop the user's selection.
    Change change;
    if (m_size == previous)
        return change;
    // A growth this large is no longer worth listing record by record: the 32-bit count could not even
    // carry every difference.
    if (m_size < previous || m_size - previous > kLargestGrowth)
        return Load();
    // A growth from 100 to 103 asks for the newest three records; one of exactly 1000 still comes
    // this way, 1001 does not.
    std::vector<kors__LogRecord> records;
    m_source.GetLogRecords(static_cast<uint32_t>(m_size - previous), records);
    Add(records, change);
    return change;
}

ServiceLogModel::Change ServiceLogModel::ChooseLevel(kors__LogLevel level)
{
    // Load reads the level back, so the choice lasts only if the service then reports it.
    m_shownLevel = level;
    m_source.SetLogLevel(level);
    return Load();
}

void ServiceLogModel::Add(const std::vector<kors__LogRecord>& records, Change& change)
{
    const std::size_t before = m_rows.size();
    for (const kors__LogRecord& record : records) {
        // A hidden record still counts in the log's size, so fewer rows may be appended than the
        // log grew by.
        if (!IsListedAtLevel(m_shownLevel, record.level))
            continue;
        LogRow row;
        row.level = record.level;
        row.time = FormatLogTime(record.time);
        row.message = Korvane::Platform::AnsiToWide(record.message.data(), record.message.size());
        m_rows.push_back(row);
    }
    change.appended = m_rows.size() - before;
    // With 4990 rows and 100 new ones the excess is 90, all of it old rows: dropped grows by 90
    // and appended stays 100.
    if (m_rows.size() > kRowLimit) {
        const std::size_t excess = m_rows.size() - kRowLimit;
        m_rows.erase(m_rows.begin(), m_rows.begin() + static_cast<std::ptrdiff_t>(excess));
        // Dropped rows that were added in this same change are neither kept nor shown.
        const std::size_t fromOld = std::min(excess, before);
        // Added to, not set: Load has already counted the rows it cleared.
        change.dropped += fromOld;
        change.appended -= excess - fromOld;
    }
}

} // namespace KorvaneShell
