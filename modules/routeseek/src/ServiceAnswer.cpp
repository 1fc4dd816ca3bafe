/*
 * Turns the service's answer into a status and a list of relay proxies. The leading digits give
 * the status; only status 0 leads on to the lines after the first newline, which ReadProxyLine
 * checks one by one. A bad line is logged and skipped while the others still count, so status 0
 * can come with an empty list, and the caller has to handle that.
 */
#include "ServiceAnswer.h"

#include "ServiceTexts.h"

#include <Korvane/Log.h>

#include <Korvane/Platform/TextCodec.h>

#include <algorithm>
#include <climits>

namespace Korvane {
namespace Mods {
namespace Routeseek {

namespace {

bool IsDigit(wchar_t character)
{
    return character >= L'0' && character <= L'9';
}

// 0 when the text is not a decimal port number.
uint16_t ReadPort(const std::wstring& text)
{
    // Five digits at most keep the value within 99999, so it cannot overflow before the range
    // check; 65536 gives 0.
    if (text.empty() || text.size() > 5)
        return 0;
    unsigned long value = 0;
    for (wchar_t character : text) {
        if (!IsDigit(character))
            return 0;
        value = value * 10 + static_cast<unsigned long>(character - L'0');
    }
    return value <= 65535 ? static_cast<uint16_t>(value) : 0;
}

// The host goes into request lines to the endpoint's own proxies: no blank or control character may.
bool IsHostText(const std::wstring& host)
{
    return !host.empty() && std::none_of(host.begin(), host.end(), [](wchar_t c) { return c <= L' ' || c == 0x7F; });
}

void ReadProxyLine(const std::wstring& line, Inet::ProxyList& proxies)
{
    // Splits at the first colon: a second one ends up in the port text, and the line is refused.
    const std::size_t colon = line.find(L':');
    Inet::Proxy proxy;
    if (colon != std::wstring::npos) {
        proxy.host = line.substr(0, colon);
        proxy.port = ReadPort(line.substr(colon + 1));
    }
    if (!IsHostText(proxy.host) || proxy.port == 0) {
        AppendDebugFormatted(GetLog(), "Routeseek could not extract proxy from \"%1%\".", Narrow(CleanOutsideText(line)));
        return;
    }
    AppendDebugFormatted(GetLog(), "Routeseek found proxy %1%:%2%.", Narrow(CleanOutsideText(proxy.host)), proxy.port);
    proxies.push_back(proxy);
}

} // namespace

ServiceAnswer ReadServiceAnswer(const std::string& body, bool hasOwnProxies)
{
    const std::wstring text = Platform::Utf8ToWide(reinterpret_cast<const unsigned char*>(body.data()), body.size());
    ServiceAnswer answer;
    std::size_t digits = 0;
    while (digits < text.size() && IsDigit(text[digits]))
        ++digits;
    if (digits == 0) {
        answer.status = hasOwnProxies ? 201 : 200;
    } else {
        long long value = 0;
        // Stops once the value passes INT_MAX, so no run of digits can overflow: 99999999999 stops
        // after ten digits at 9999999999 and gives 200.
        for (std::size_t index = 0; index < digits && value <= INT_MAX; ++index)
            value = value * 10 + (text[index] - L'0');
        answer.status = value <= INT_MAX ? static_cast<int>(value) : 200;
    }
    answer.text = CleanOutsideText(text.substr(digits));
    AppendDebugFormatted(GetLog(), "Routeseek service status code: %1%", answer.status);
    if (answer.status != 0)
        return answer;
    // For `0`, newline, `relay:80`, newline: the first newline is at 1, the line spans 2 to 9, and
    // the last pass finds an empty line and ends.
    std::size_t lineStart = text.find(L'\n');
    while (lineStart != std::wstring::npos) {
        ++lineStart;
        const std::size_t lineEnd = text.find(L'\n', lineStart);
        const std::wstring line = text.substr(lineStart, lineEnd == std::wstring::npos ? std::wstring::npos : lineEnd - lineStart);
        if (!line.empty())
            ReadProxyLine(line, answer.proxies);
        lineStart = lineEnd;
    }
    return answer;
}

} // namespace Routeseek
} // namespace Mods
} // namespace Korvane
