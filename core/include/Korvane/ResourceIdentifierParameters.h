#pragma once

// Header code with which modules take apart the scheme-specific part of a resource identifier: its first
// token (host and port) and the key=value parameters after it. Each module compiles its own copy.

#include <Korvane/Collection.h>
#include <Korvane/Exceptions.h>
#include <Korvane/String.h>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/find_iterator.hpp>
#include <boost/algorithm/string/finder.hpp>
#include <boost/lexical_cast.hpp>
#include <boost/range/iterator_range.hpp>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <functional>
#include <string>
#include <type_traits>

namespace Korvane {
namespace Helpers {

typedef boost::iterator_range<std::wstring::const_iterator> ParameterRange;
// Receives the still encoded value of a matching parameter; the module binds its target into it.
typedef std::function<void(const ParameterRange& value)> ParameterSetter;

// Keys and the words "true", "false", "all", "loopback" fold only A-Z: the process locale must not
// matter (under tr_TR the locale's upper case of 'i' is not 'I').
inline wchar_t ToAsciiUpper(wchar_t unit)
{
    return (unit >= L'a' && unit <= L'z') ? static_cast<wchar_t>(unit - L'a' + L'A') : unit;
}

inline bool EqualsIgnoringAsciiCase(const ParameterRange& text, const wchar_t* word)
{
    const std::size_t length = std::wcslen(word);
    return static_cast<std::size_t>(text.size()) == length &&
           std::equal(text.begin(), text.end(), word,
                      [](wchar_t left, wchar_t right) { return ToAsciiUpper(left) == ToAsciiUpper(right); });
}

inline bool EqualsIgnoringAsciiCase(const std::wstring& text, const wchar_t* word)
{
    return EqualsIgnoringAsciiCase(ParameterRange(text.begin(), text.end()), word);
}

// A position in the tokens of a text cut at every "?" and "&" (both alike; empty tokens count). The text
// must outlive the iterator. Copied by value, so that each key is read from its own copy.
class ParameterIterator
{
public:
    explicit ParameterIterator(const std::wstring& text)
        : m_position(text.begin(), text.end(), boost::token_finder(boost::is_any_of(L"?&")))
    {
    }

    bool IsEnd() const { return m_position.eof(); }
    bool IsLast() const
    {
        Tokens next(m_position);
        ++next;
        return next.eof();
    }
    const ParameterRange& GetToken() const { return *m_position; }

    ParameterIterator& operator++()
    {
        ++m_position;
        return *this;
    }

private:
    typedef boost::algorithm::split_iterator<std::wstring::const_iterator> Tokens;
    Tokens m_position;
};

// "+" is a blank, "%HH" one character of code 0-255 (bytes are never combined into UTF-8), any other "%"
// is copied and decoding resumes right after it.
inline std::wstring DecodeUrl(const ParameterRange& text)
{
    auto hexValue = [](wchar_t unit) -> int {
        if (unit >= L'0' && unit <= L'9')
            return unit - L'0';
        if (unit >= L'a' && unit <= L'f')
            return unit - L'a' + 10;
        if (unit >= L'A' && unit <= L'F')
            return unit - L'A' + 10;
        return -1;
    };
    std::wstring decoded;
    decoded.reserve(text.size());
    for (auto unit = text.begin(); unit != text.end(); ++unit) {
        if (*unit == L'+') {
            decoded += L' ';
        } else if (*unit == L'%' && text.end() - unit > 2 && hexValue(unit[1]) >= 0 && hexValue(unit[2]) >= 0) {
            decoded += static_cast<wchar_t>(hexValue(unit[1]) * 16 + hexValue(unit[2]));
            unit += 2;
        } else {
            decoded += *unit;
        }
    }
    return decoded;
}

inline std::wstring DecodeUrl(const std::wstring& text)
{
    return DecodeUrl(ParameterRange(text.begin(), text.end()));
}

// Hands the value of each token from `position` on whose key matches (case-insensitively) to the setter;
// a non-repeatable read stops at its first match. A malformed token fails every read that reaches it.
inline void ReadParameter(ParameterIterator position, const wchar_t* key, const ParameterSetter& setter,
                          bool repeatable)
{
    for (; !position.IsEnd(); ++position) {
        const ParameterRange& token = position.GetToken();
        if (token.empty())
            throw InvalidLinkException(L"Could not get parameter value");
        const auto keyEnd = std::find(token.begin(), token.end(), L'=');
        if (keyEnd == token.end())
            throw InvalidLinkException(position.IsLast() ? L"Wrong parameter format"
                                                         : L"Could not get parameter value");
        if (keyEnd == token.begin() || !EqualsIgnoringAsciiCase(ParameterRange(token.begin(), keyEnd), key))
            continue;
        const ParameterRange value(keyEnd + 1, std::find(keyEnd + 1, token.end(), L'='));
        if (value.empty())
            throw InvalidLinkException(L"Could not get parameter value");
        setter(value);
        if (!repeatable)
            return;
    }
}

inline ParameterSetter SetTextParameter(std::wstring& target)
{
    return [&target](const ParameterRange& value) { target = DecodeUrl(value); };
}

inline ParameterSetter SetTextParameter(BasicString<wchar_t>& target)
{
    return [&target](const ParameterRange& value) { target = DecodeUrl(value).c_str(); };
}

inline ParameterSetter AppendTextParameter(Collection<BasicString<wchar_t>>& target)
{
    return [&target](const ParameterRange& value) { target.Append(DecodeUrl(value).c_str()); };
}

// The whole value must be one decimal number that fits T. Stream conversion alone would also take "+1",
// leading blanks and, for unsigned types, "-1" (wrapped to the maximum), so the digits are checked first.
template <typename T>
T ConvertTypedParameter(const ParameterRange& value)
{
    static_assert(std::is_integral<T>::value && !std::is_same<T, bool>::value, "integer targets only");
    auto digits = value.begin();
    if (std::is_signed<T>::value && digits != value.end() && *digits == L'-')
        ++digits;
    const bool isNumber = digits != value.end() &&
                          std::all_of(digits, value.end(), [](wchar_t unit) { return unit >= L'0' && unit <= L'9'; });
    T number;
    if (!isNumber || !boost::conversion::try_lexical_convert(std::wstring(value.begin(), value.end()), number))
        throw InvalidLinkException(L"Could not get typed parameter value");
    return number;
}

template <typename T>
ParameterSetter SetTypedParameter(T& target)
{
    return [&target](const ParameterRange& value) { target = ConvertTypedParameter<T>(value); };
}

inline ParameterSetter SetBoolParameter(bool& target)
{
    return [&target](const ParameterRange& value) {
        if (EqualsIgnoringAsciiCase(value, L"true"))
            target = true;
        else if (EqualsIgnoringAsciiCase(value, L"false"))
            target = false;
        else
            throw InvalidLinkException(L"Could not get parameter value with boolean type");
    };
}

struct HostAndPort
{
    std::wstring host;
    // 0 stands for "*", any port.
    uint16_t port = 0;
};

// Whether "*" (any address, any port) and the port 0 may stand in a host-and-port text.
enum class Wildcards
{
    ALLOWED,
    REFUSED
};

// Reads "host:port" as a whole: the host holds no ":", the port is decimal digits or "*". A number above
// 65535 reads as 65535.
inline HostAndPort ReadHostAndPort(const ParameterRange& text, Wildcards wildcards)
{
    const auto colon = std::find(text.begin(), text.end(), L':');
    const ParameterRange port(colon == text.end() ? text.end() : colon + 1, text.end());
    const bool isAnyPort = port.size() == 1 && port.front() == L'*';
    const bool isDigits = !port.empty() &&
                          std::all_of(port.begin(), port.end(), [](wchar_t unit) { return unit >= L'0' && unit <= L'9'; });
    if (colon == text.end() || (!isAnyPort && !isDigits))
        throw InvalidLinkException(L"Format is invalid");

    HostAndPort result;
    result.host.assign(text.begin(), colon);
    uint32_t number = 0;
    if (isDigits) {
        for (wchar_t digit : port)
            number = std::min<uint32_t>(number * 10 + static_cast<uint32_t>(digit - L'0'), 65535);
    }
    result.port = static_cast<uint16_t>(number);
    if (wildcards == Wildcards::REFUSED && (result.host == L"*" || result.port == 0))
        throw InvalidLinkException(L"Could not parse resource identifier");
    return result;
}

inline HostAndPort ReadHostAndPort(const std::wstring& text, Wildcards wildcards)
{
    return ReadHostAndPort(ParameterRange(text.begin(), text.end()), wildcards);
}

} // namespace Helpers
} // namespace Korvane
