/*
 * Opens a tunnel through a chain of HTTP proxies, one CONNECT at a time, without touching a
 * socket. For each hop the caller sends CreateRequest, feeds what it reads to Append and calls
 * Advance until that reports something other than waiting. The position in the list and the
 * unparsed bytes are the state these calls share.
 */
#include "ProxyCascade.h"

#include "ProxyConnectRequest.h"

#include <Korvane/Mods/Inet/ProxyWorkingException.h>
#include <Korvane/Mods/Inet/TcpEndpointAddress.h>

#include <Korvane/Log.h>
#include <Korvane/String.h>

#include <boost/format.hpp>
#include <boost/regex.hpp>

#include <algorithm>
#include <utility>

namespace Korvane {
namespace Mods {
namespace Inet {

namespace {

const char kLineEnd[] = "\r\n";
const char kHeadersEnd[] = "\r\n\r\n";

std::string Narrow(const std::wstring& text)
{
    return ConvertString(text.c_str()).GetCStr();
}

// The reason phrase may be empty, and with it the space before it.
void CheckStatusLine(const std::string& line)
{
    // "HTTP/1.1 403 Forbidden" gives 403 and "Forbidden", thrown as "Forbidden (error code: 403)".
    // A code other than 200, even 204, is refused.
    static const boost::regex status("HTTP/\\d\\.\\d\\s+(\\d+)(?:\\s+(.*))?", boost::regex::perl | boost::regex::icase);
    boost::smatch match;
    if (!boost::regex_match(line, match, status))
        throw ProxyWorkingException(L"Failed to parse proxy server HTTP-headers");
    if (match[1] != "200") {
        const std::string text = (boost::format("%1% (error code: %2%)") % match[2] % match[1]).str();
        WideString wide;
        ConvertString(AnsiString(text.c_str()), wide);
        throw ProxyWorkingException(wide.GetCStr());
    }
}

void CheckAnswer(const std::string& answer)
{
    const std::size_t lineEnd = answer.find(kLineEnd);
    if (lineEnd == 0)
        throw ProxyWorkingException(L"Failed to get proxy server answer");
    CheckStatusLine(answer.substr(0, lineEnd));
}

} // namespace

ProxyCascade::ProxyCascade(const TcpEndpointAddress& address, uint64_t connectionId)
    : m_address(address), m_connectionId(connectionId), m_current(address.GetProxyList().begin())
{
}

std::string ProxyCascade::CreateRequest() const
{
    AppendDebugFormatted(GetLog(), "Setup proxy server %1%:%2% for %3%...", Narrow(m_current->host), m_current->port,
                         m_connectionId);
    // With proxies A and B and destination D, A is asked for a tunnel to B, then B for one to D.
    const ProxyList::const_iterator next = std::next(m_current);
    if (next == m_address.GetProxyList().end())
        return FormatConnectRequest(*m_current, m_address.GetHostName(), m_address.GetPort());
    return FormatConnectRequest(*m_current, next->host, next->port);
}

void ProxyCascade::Append(const char* data, std::size_t size)
{
    m_answer.append(data, size);
}

ProxyCascade::Step ProxyCascade::Advance()
{
    const std::size_t headersEnd = m_answer.find(kHeadersEnd);
    // Headers that end beyond the limit are refused too: the buffer is then larger than the limit,
    // so the inner test throws.
    if (headersEnd == std::string::npos || headersEnd + 4 > ANSWER_LIMIT) {
        if (m_answer.size() > ANSWER_LIMIT)
            throw ProxyWorkingException(L"Failed to parse proxy server HTTP-headers");
        return WAITING_FOR_ANSWER;
    }
    // The 2 extra bytes keep the line end of a status line that has no headers behind it: for
    // "HTTP/1.0 200 OK" the end is found at 15, 17 bytes are checked and 19 erased.
    CheckAnswer(m_answer.substr(0, headersEnd + 2));
    m_answer.erase(0, headersEnd + 4);
    AppendDebugFormatted(GetLog(), "Proxy server %1%:%2% setup completed for %3%.", Narrow(m_current->host),
                         m_current->port, m_connectionId);
    // After the last proxy the iterator is at the end of the list, so neither CreateRequest nor
    // Advance may be called again.
    if (++m_current != m_address.GetProxyList().end())
        return NEXT_PROXY;
    AppendDebugFormatted(GetLog(), "Proxy servers setup completed for %1%.", m_connectionId);
    return COMPLETED;
}

std::string ProxyCascade::TakeRest()
{
    return std::move(m_answer);
}

} // namespace Inet
} // namespace Mods
} // namespace Korvane
