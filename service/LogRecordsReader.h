#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace KorvaneService {

struct LogRecordEntry
{
    std::string time;       // the line's own stamp
    unsigned int level;     // the core's numbering; 0 for a name it does not know
    std::string message;    // the rest of the line, lines that do not look like records appended
};

// The newest `count` records of a log file that may have been rotated once to "<path>.1", oldest first.
// A line "TIME LEVEL: MESSAGE" (the level right-aligned in 12) starts a record; any other line continues
// the previous one; CR LF and LF end lines; a last line without its line feed is still being written
// and is left out. Missing files hold no records.
std::vector<LogRecordEntry> ReadNewestLogRecords(const std::string& path, std::size_t count);

} // namespace KorvaneService
