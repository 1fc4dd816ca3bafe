/*
 * Collects the newest records of a log by reading it backwards, so that the work depends on the
 * number of records wanted and not on the size of the file. BackwardLines hands out lines from the
 * last to the first and moves on to the rotated file by itself. ReadNewestLogRecords lets
 * ParseRecord decide whether a line starts a record, holds back the lines that do not until their
 * record turns up, and finally reverses the result.
 */
#include "LogRecordsReader.h"

#include <Korvane/Log.h>

#include <algorithm>
#include <cctype>
#include <fstream>

namespace KorvaneService {

namespace {

const std::size_t kLevelWidth = 12;

// The complete lines of the current file and then of the rotated one, from the last backwards.
class BackwardLines
{
public:
    explicit BackwardLines(const std::string& path) : m_files{path, path + ".1"} { Open(); }

    bool Next(std::string& line)
    {
        // With "a\nb\nc" in the file, Open sets m_position to 3 and so leaves out "c". The first
        // call reads "a\nb", gives "b" and keeps "a"; the second finds no feed and nothing unread,
        // and gives "a" as the first line.
        for (;;) {
            const std::string::size_type feed = m_buffer.rfind('\n');
            if (feed != std::string::npos) {
                line = m_buffer.substr(feed + 1);
                m_buffer.erase(feed);
                break;
            }
            if (m_position > 0) {
                const std::streamoff step = std::min<std::streamoff>(m_position, 65536);
                m_position -= step;
                m_buffer.insert(0, Read(m_position, step));
                continue;
            }
            // The flag tells an empty first line, which still has to be given, from a file that is
            // used up; the buffer is empty in both cases.
            if (m_hasFirstLine) {
                m_hasFirstLine = false;
                line.swap(m_buffer);
                m_buffer.clear();
                break;
            }
            if (++m_index >= m_files.size())
                return false;
            Open();
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return true;
    }

private:
    std::string Read(std::streamoff from, std::streamoff count)
    {
        std::string block(static_cast<std::size_t>(count), '\0');
        // An earlier read may have left the end-of-file or fail bit set, and the seek and read
        // would then do nothing.
        m_in.clear();
        m_in.seekg(from);
        m_in.read(&block[0], count);
        block.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, m_in.gcount())));
        return block;
    }

    // Positions after the last line feed: what follows it is a line still being written.
    void Open()
    {
        m_in = std::ifstream(m_files[m_index], std::ios::binary);
        m_buffer.clear();
        m_position = 0;
        m_hasFirstLine = false;
        if (!m_in)
            return;
        m_in.seekg(0, std::ios::end);
        std::streamoff end = m_in.tellg();
        // Searches for the last feed block by block from the end. In a file of 70000 bytes with
        // that feed at 69990, the block starts at 4464, the feed is at 65526 in it, and the sum is
        // 69990. Without a feed the file gives no lines.
        while (end > 0) {
            const std::streamoff step = std::min<std::streamoff>(end, 65536);
            const std::string block = Read(end - step, step);
            const std::string::size_type feed = block.rfind('\n');
            if (feed != std::string::npos) {
                m_position = end - step + static_cast<std::streamoff>(feed);
                m_hasFirstLine = true;
                return;
            }
            end -= step;
        }
    }

    std::vector<std::string> m_files;
    std::size_t m_index = 0;
    std::ifstream m_in;
    std::string m_buffer;          // bytes before the lines already given, after m_position
    std::streamoff m_position = 0; // end of the unread part, the last feed excluded
    bool m_hasFirstLine = false;   // the file's first line has not been given yet
};

bool IsDigits(const std::string& text, std::size_t from, std::size_t count)
{
    if (from + count > text.size())
        return false;
    for (std::size_t i = from; i < from + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

// "2026-Dec-26 23:18:01.123456" or without the fraction: the length of the stamp, 0 when there is none.
std::size_t StampLength(const std::string& line)
{
    // The length is tested before the single characters are indexed; 20 is the size of a stamp
    // without a fraction.
    if (!IsDigits(line, 0, 4) || line.size() < 20 || line[4] != '-' || !std::isalpha(static_cast<unsigned char>(line[5])) ||
        line[8] != '-' || !IsDigits(line, 9, 2) || line[11] != ' ' || !IsDigits(line, 12, 2) || line[14] != ':' ||
        !IsDigits(line, 15, 2) || line[17] != ':' || !IsDigits(line, 18, 2))
        return 0;
    std::size_t length = 20;
    if (length < line.size() && line[length] == '.') {
        ++length;
        while (length < line.size() && std::isdigit(static_cast<unsigned char>(line[length])))
            ++length;
    }
    return length;
}

bool ParseRecord(const std::string& line, LogRecordEntry& record)
{
    const std::size_t stamp = StampLength(line);
    // After a stamp of 20 characters the level takes positions 21 to 32, the ": " 33 and 34, and
    // the message starts at 35. A line of exactly 35 characters is a record with an empty message.
    if (stamp == 0 || line.size() < stamp + 1 + kLevelWidth + 2 || line[stamp] != ' ' ||
        line.compare(stamp + 1 + kLevelWidth, 2, ": ") != 0)
        return false;
    std::string level = line.substr(stamp + 1, kLevelWidth);
    level.erase(0, level.find_first_not_of(' '));
    if (level.empty())
        return false;
    record.time = line.substr(0, stamp);
    record.level = static_cast<unsigned int>(Korvane::GetLog().ResolveLevel(level.c_str()));
    record.message = line.substr(stamp + 1 + kLevelWidth + 2);
    return true;
}

} // namespace

std::vector<LogRecordEntry> ReadNewestLogRecords(const std::string& path, std::size_t count)
{
    std::vector<LogRecordEntry> records;
    if (count == 0)
        return records;
    BackwardLines lines(path);
    std::vector<std::string> continuation;   // newest first
    std::string line;
    // Continuation lines come before their record here, and may even be in the newer file while
    // the record is in the rotated one. Those still held when the lines run out belong to no
    // record and are dropped.
    while (records.size() < count && lines.Next(line)) {
        LogRecordEntry record;
        if (!ParseRecord(line, record)) {
            continuation.push_back(line);
            continue;
        }
        for (auto it = continuation.rbegin(); it != continuation.rend(); ++it)
            record.message += "\n" + *it;
        continuation.clear();
        records.push_back(std::move(record));
    }
    std::reverse(records.begin(), records.end());
    return records;
}

} // namespace KorvaneService
