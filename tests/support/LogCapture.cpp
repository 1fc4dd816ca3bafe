/*
 * Attaches a file in a temporary folder to the process log and reads it back for tests. Every
 * query reads the whole file afresh, so it sees what has been written by then; a file that cannot
 * be opened counts as empty.
 */
#include "LogCapture.h"

#include <boost/filesystem/path.hpp>

#include <chrono>
#include <fstream>
#include <thread>

namespace KorvaneTest {

using namespace Korvane;

LogCapture::LogCapture(LogLevel minimum) : m_path(boost::filesystem::path(m_folder.Child("log.txt")).wstring())
{
    GetLog().AttachFile(m_path);
    GetLog().SetMinimumRegistrationLevel(minimum);
}

LogCapture::~LogCapture()
{
    // One above the highest level, so that no record passes. This comes before the detaching, and
    // both before the members, with the folder, are destroyed.
    GetLog().SetMinimumRegistrationLevel(LogLevel(LEVEL_FATAL_ERROR + 1));
    GetLog().DetachFile(m_path);
}

std::vector<std::string> LogCapture::Lines() const
{
    std::vector<std::string> lines;
    std::ifstream file(boost::filesystem::path(m_path).string());
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

// A record is "<date> <time> <level, right-aligned in 12>: <message>".
std::vector<std::string> LogCapture::Messages() const
{
    std::vector<std::string> messages;
    for (const std::string& line : Lines()) {
        // The position after the second space. With a date of 10 characters and a time of 8 it is
        // 20: the level fills 20 to 31, the colon and space 32 and 33, and the message starts at
        // 34, which is 14 further on.
        const std::string::size_type afterStamp = line.find(' ', line.find(' ') + 1) + 1;
        const std::string level = line.substr(afterStamp, 12);
        messages.push_back(level.substr(level.find_first_not_of(' ')) + ": " + line.substr(afterStamp + 14));
    }
    return messages;
}

std::size_t LogCapture::Count(const std::string& text) const
{
    std::size_t count = 0;
    // Counts lines, so a text that occurs twice in one line adds one.
    for (const std::string& line : Lines())
        count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
}

bool LogCapture::WaitFor(const std::string& text) const
{
    for (int i = 0; i < 1000; ++i) {
        if (Count(text) > 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace KorvaneTest
