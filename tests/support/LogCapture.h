#pragma once

#include "TempFolder.h"

#include <Korvane/Log.h>

#include <cstddef>
#include <string>
#include <vector>

namespace KorvaneTest {

// The process log written into a file of its own, every level from `minimum` on; the levels are
// switched off again at the end.
class LogCapture
{
public:
    explicit LogCapture(Korvane::LogLevel minimum = Korvane::LEVEL_TRACKING);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The records as written.
    std::vector<std::string> Lines() const;
    // The records without their time stamps: "Level: message".
    std::vector<std::string> Messages() const;
    std::size_t Count(const std::string& text) const;
    // Waits up to ten seconds for a line containing the text.
    bool WaitFor(const std::string& text) const;

private:
    TempFolder m_folder;
    std::wstring m_path;
};

} // namespace KorvaneTest
