#pragma once

#include "ScopedEnvironment.h"
#include "TempFolder.h"

#include <memory>
#include <string>
#include <vector>

namespace KorvaneTest {

// A stand-in browser named by $KORVANE_BROWSER while it lives: each run appends one line, the number of
// its arguments and each argument, separated by "|" ("1|http://...|").
class BrowserCapture
{
public:
    BrowserCapture();

    // The lines written so far, once there are at least that many (within five seconds).
    std::vector<std::string> WaitForRuns(size_t count) const;

private:
    TempFolder m_temp;
    std::string m_captured;
    std::unique_ptr<ScopedEnvironment> m_browser;
};

} // namespace KorvaneTest
