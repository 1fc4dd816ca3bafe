#pragma once

#include <Korvane/String.h>

namespace Korvane {

// A system error number (errno) with the system's English message text.
class KORVANE_API Error
{
public:
    Error(int code);

    bool IsError() const;
    int GetErrorNo() const;
    // True when the system knows a message text for the code.
    bool CheckError() const;
    // The message text without a trailing line break or final full stop; "Unknown error" when there is none.
    BasicString<wchar_t> GetString() const;

private:
    int m_code;
};

} // namespace Korvane
