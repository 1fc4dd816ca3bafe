/*
 * Wraps a system error number, with zero meaning no error, and looks up its text through the
 * platform layer.
 */
#include <Korvane/Error.h>

#include <Korvane/Platform/SystemError.h>
#include <Korvane/Platform/TextCodec.h>

namespace Korvane {

Error::Error(int code) : m_code(code)
{
}

bool Error::IsError() const
{
    return m_code != 0;
}

int Error::GetErrorNo() const
{
    return m_code;
}

// Tells whether the system has a text for the code, not whether the code is an error; IsError
// answers that.
bool Error::CheckError() const
{
    std::string text;
    return Platform::GetSystemErrorText(m_code, text);
}

BasicString<wchar_t> Error::GetString() const
{
    std::string text;
    if (Platform::GetSystemErrorText(m_code, text)) {
        // Line ends go first, so that "Failed.\r\n" exposes its full stop and becomes "Failed".
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        // glibc texts carry no final full stop: drop one only when it is there.
        if (!text.empty() && text.back() == '.')
            text.pop_back();
    } else {
        text.clear();
    }
    if (text.empty())
        return BasicString<wchar_t>(L"Unknown error");
    return BasicString<wchar_t>(Platform::Utf8ToWide(reinterpret_cast<const unsigned char*>(text.data()), text.size()).c_str());
}

} // namespace Korvane
