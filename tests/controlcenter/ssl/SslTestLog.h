#pragma once

#include "WxLogCapture.h"

#include <string>

namespace KorvaneTest {

// The toolkit's line without its time stamp and level prefix.
inline std::string MessageOf(const WxLogCapture::Line& line)
{
    const std::string::size_type prefix = line.text.find(": ", line.text.find(": ") + 2);
    return prefix == std::string::npos ? line.text : line.text.substr(prefix + 2);
}

// Whether a line of that level carries exactly the message.
inline bool HasLogged(const WxLogCapture& log, wxLogLevel level, const std::string& message)
{
    for (const WxLogCapture::Line& line : log.Lines()) {
        if (line.level == level && MessageOf(line) == message)
            return true;
    }
    return false;
}

} // namespace KorvaneTest
