/*
 * Records how a program under test calls the browser. The constructor writes a shell script and
 * names it in the environment; each run of the script appends to one file, which WaitForRuns()
 * polls.
 */
#include "BrowserCapture.h"

#include "ServiceInstance.h"

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace KorvaneTest {

namespace {

// Leaves out a last line without its newline, which may still be being written: "a\nb" gives only
// "a".
std::vector<std::string> CompleteLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line))
        if (!stream.eof())
            lines.push_back(line);
    return lines;
}

} // namespace

BrowserCapture::BrowserCapture() : m_captured(m_temp.Child("captured"))
{
    const std::string script = m_temp.Child("browser");
    // One write per run, so that runs close together never mix their lines.
    std::ofstream(script) << "#!/bin/sh\nline=\"$#\"\nfor a in \"$@\"; do line=\"$line|$a\"; done\n"
                          << "printf '%s|\\n' \"$line\" >> '" << m_captured << "'\n";
    if (chmod(script.c_str(), 0700) != 0)
        throw std::runtime_error("cannot make the browser stand-in runnable");
    // Set last, when the script is complete and runnable.
    m_browser.reset(new ScopedEnvironment("KORVANE_BROWSER", script.c_str()));
}

// Returns early with all lines found, possibly more than count; after the time-out it returns the
// fewer there are, so callers must check the size.
std::vector<std::string> BrowserCapture::WaitForRuns(size_t count) const
{
    // Generous: a loaded machine can take seconds to start a shell.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<std::string> lines = CompleteLines(ReadIfPresent(m_captured));
    while (lines.size() < count && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        lines = CompleteLines(ReadIfPresent(m_captured));
    }
    return lines;
}

} // namespace KorvaneTest
