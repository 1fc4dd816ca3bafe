#pragma once

// What the XML helpers share: parse options, UTF-8 conversions and the capture of libxml2's messages.

#include <Korvane/String.h>

#include <boost/algorithm/string/trim.hpp>
#include <boost/format.hpp>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Korvane {
namespace Helpers {
namespace Xml {

namespace Detail {

// Options for every parse: no network, no stderr output, line numbers above 65535 kept; never NOENT,
// DTDLOAD or HUGE, so entity amplification and text size limits stay on.
const int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_BIG_LINES;

inline void InitializeParser()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

inline std::string ToUtf8(const BasicString<wchar_t>& text)
{
    BasicString<unsigned char> utf8;
    ConvertString(text, utf8);
    return std::string(reinterpret_cast<const char*>(utf8.GetCStr()), utf8.GetLength());
}

inline BasicString<wchar_t> FromUtf8(const xmlChar* text)
{
    BasicString<wchar_t> wide;
    if (text != nullptr)
        ConvertString(BasicString<unsigned char>(text), wide);
    return wide;
}

inline const xmlChar* AsXmlChar(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

// libxml2's error callbacks are printf-style; the message is formatted and trimmed.
inline std::string FormatMessage(const char* format, va_list arguments)
{
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0)
        return std::string();
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, arguments);
    return boost::algorithm::trim_copy(std::string(buffer.data(), static_cast<std::size_t>(length)));
}

// "line L, column C: message", as far as libxml2 knows the place.
inline std::string DescribeError(const xmlError& error)
{
    std::string text = error.message != nullptr ? boost::algorithm::trim_copy(std::string(error.message)) : "";
    if (error.line > 0 && error.int2 > 0)
        return (boost::format("line %1%, column %2%: %3%") % error.line % error.int2 % text).str();
    if (error.line > 0)
        return (boost::format("line %1%: %2%") % error.line % text).str();
    return text;
}

// Collects the messages of one schema compilation or validation.
struct Messages
{
    std::vector<std::string> all;

    // Validation errors name the line of the element after the message, which callers compare by its start.
    static void CollectStructured(void* context, xmlErrorPtr error)
    {
        if (error == nullptr)
            return;
        try {
            std::string message =
                error->message != nullptr ? boost::algorithm::trim_copy(std::string(error->message)) : "";
            if (error->line > 0)
                message += " (line " + std::to_string(error->line) + ")";
            static_cast<Messages*>(context)->all.push_back(std::move(message));
        } catch (...) {
            // Nothing may leave a C callback; a lost message leaves the previous one as the last.
        }
    }

    static void Collect(void* context, const char* format, ...)
    {
        va_list arguments;
        va_start(arguments, format);
        std::string message = FormatMessage(format, arguments);
        va_end(arguments);
        try {
            static_cast<Messages*>(context)->all.push_back(std::move(message));
        } catch (...) {
            // Nothing may leave a C callback; a lost message leaves the previous one as the last.
        }
    }
};

inline void IgnoreStructuredError(void*, xmlErrorPtr)
{
}

inline void IgnoreGenericError(void*, const char*, ...)
{
}

// File I/O errors bypass XML_PARSE_NOERROR and go to stderr; this thread's handler is silenced meanwhile.
class QuietGenericErrors
{
public:
    QuietGenericErrors() : m_function(xmlGenericError), m_context(xmlGenericErrorContext)
    {
        xmlSetGenericErrorFunc(nullptr, &IgnoreGenericError);
    }
    ~QuietGenericErrors() { xmlSetGenericErrorFunc(m_context, m_function); }
    QuietGenericErrors(const QuietGenericErrors&) = delete;
    QuietGenericErrors& operator=(const QuietGenericErrors&) = delete;

private:
    xmlGenericErrorFunc m_function;
    void* m_context;
};

// Takes every error libxml2 raises on this thread while it lives, the ones that would bypass
// XML_PARSE_NOERROR and reach stderr included (a text node above the size limit), and keeps the first.
class FirstErrorCapture
{
public:
    FirstErrorCapture() : m_function(xmlStructuredError), m_context(xmlStructuredErrorContext)
    {
        xmlSetStructuredErrorFunc(this, &Capture);
    }
    ~FirstErrorCapture() { xmlSetStructuredErrorFunc(m_context, m_function); }
    FirstErrorCapture(const FirstErrorCapture&) = delete;
    FirstErrorCapture& operator=(const FirstErrorCapture&) = delete;

    const std::string& GetFirst() const { return m_first; }

private:
    static void Capture(void* context, xmlErrorPtr error)
    {
        FirstErrorCapture& capture = *static_cast<FirstErrorCapture*>(context);
        if (error == nullptr || !capture.m_first.empty())
            return;
        try {
            capture.m_first = DescribeError(*error);
        } catch (...) {
            // Nothing may leave a C callback; the parse still fails without its place.
        }
    }

    xmlStructuredErrorFunc m_function;
    void* m_context;
    std::string m_first;
};

} // namespace Detail

} // namespace Xml
} // namespace Helpers
} // namespace Korvane
