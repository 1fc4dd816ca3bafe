/*
 * Takes whole HTTP requests off a non-blocking socket and rewrites each into a plain form with a
 * single length header. A caller waits with WaitForRequest and then calls Read, which finds the
 * end of the header, works out the framing and collects the body, through ReadChunked when it is
 * chunked. Fill is the one place that receives bytes; it appends them to m_pending, where the
 * other methods search and cut. Bytes leave m_pending only when a request is complete, so what
 * follows it stays for the next Read.
 */
#include "HttpRequestReader.h"

#include <cerrno>
#include <cstdlib>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>

namespace KorvaneService {

namespace {

using Clock = std::chrono::steady_clock;

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

std::string Trim(const std::string& text)
{
    const std::string::size_type first = text.find_first_not_of(" \t");
    return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool ParseSize(const std::string& text, int base, std::size_t& size)
{
    // Sixteen characters hold any 64-bit value in hexadecimal. strtoull would also take a sign, so
    // one is refused below.
    if (text.empty() || text.size() > 16)
        return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, base);
    if (errno != 0 || *end != '\0' || text[0] == '-' || text[0] == '+')
        return false;
    size = static_cast<std::size_t>(value);
    return true;
}

} // namespace

HttpRequestReader::HttpRequestReader(int socket, int wake) : m_socket(socket), m_wake(wake)
{
}

// Complete here means one more block in m_pending, not a whole request, so callers loop until they
// have enough. It receives first and polls only when the socket has nothing to give.
HttpRequestReader::Outcome HttpRequestReader::Fill(Clock::time_point deadline)
{
    for (;;) {
        char buffer[65536];
        const ssize_t got = recv(m_socket, buffer, sizeof buffer, 0);
        if (got > 0) {
            m_pending.append(buffer, static_cast<std::size_t>(got));
            return Outcome::Complete;
        }
        if (got == 0)
            return Outcome::Closed;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return Outcome::Closed;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return Outcome::TimedOut;
        pollfd fds[] = {{m_socket, POLLIN, 0}, {m_wake, POLLIN, 0}};
        // The cast above drops fractions, and the added 1 keeps poll from returning just before
        // the deadline: 4.7 ms left becomes 4, then a wait of 5.
        if (poll(fds, 2, static_cast<int>(left.count()) + 1) < 0 && errno != EINTR)
            return Outcome::Closed;
        if ((fds[1].revents & POLLIN) != 0)
            return Outcome::Stopped;
    }
}

HttpRequestReader::Outcome HttpRequestReader::WaitForRequest(std::chrono::milliseconds idle)
{
    // Bytes left from the previous read already belong to the next request; waiting for more could
    // time out although the client has sent everything.
    if (!m_pending.empty())
        return Outcome::Complete;
    return Fill(Clock::now() + idle);
}

HttpRequestReader::Outcome HttpRequestReader::Read(HttpRequest& request, Clock::time_point deadline)
{
    std::string::size_type headerEnd;
    while ((headerEnd = m_pending.find("\r\n\r\n")) == std::string::npos) {
        if (m_pending.size() > kMaxHeaderSize)
            return Outcome::TooLarge;
        const Outcome outcome = Fill(deadline);
        if (outcome != Outcome::Complete)
            return outcome;
    }
    // The last Fill can bring the header end together with too many bytes: 60000 pending plus a
    // block of 65536 may put it at 100000, which the check inside the loop did not see.
    if (headerEnd > kMaxHeaderSize)
        return Outcome::TooLarge;

    const std::string::size_type lineEnd = m_pending.find("\r\n");
    const std::string requestLine = m_pending.substr(0, lineEnd);
    request.method = requestLine.substr(0, requestLine.find(' '));
    std::string kept = requestLine + "\r\n";
    bool chunked = false;
    bool expectsContinue = false;
    std::size_t length = 0;
    // The last header line ends at headerEnd, so start then becomes headerEnd + 2 and the loop
    // stops; without any headers it starts there and never runs.
    for (std::string::size_type start = lineEnd + 2; start < headerEnd + 2;) {
        const std::string::size_type end = m_pending.find("\r\n", start);
        const std::string line = m_pending.substr(start, end - start);
        start = end + 2;
        const std::string::size_type colon = line.find(':');
        const std::string name = Lower(Trim(line.substr(0, colon)));
        const std::string value = colon == std::string::npos ? "" : Trim(line.substr(colon + 1));
        if (name == "content-length") {
            if (!ParseSize(value, 10, length))
                return Outcome::BadFraming;
        } else if (name == "transfer-encoding") {
            chunked = Lower(value).find("chunked") != std::string::npos;
        } else if (name == "expect") {
            expectsContinue = Lower(value) == "100-continue";
        } else {
            kept += line + "\r\n";
        }
    }
    // Decided before the 100 Continue below, so that a waiting client is not invited to send a
    // body that will be refused. For chunked bodies ReadChunked applies the limit.
    if (!chunked && length > kMaxBodySize)
        return Outcome::TooLarge;

    const std::size_t bodyStart = headerEnd + 4;
    // Once body bytes have arrived the client is not waiting, and the interim answer is skipped.
    // MSG_NOSIGNAL keeps a closed connection from raising SIGPIPE.
    if (expectsContinue && m_pending.size() == bodyStart) {
        static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
        send(m_socket, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    request.body.clear();
    if (chunked) {
        const Outcome outcome = ReadChunked(bodyStart, request.body, deadline);
        if (outcome != Outcome::Complete)
            return outcome;
    } else {
        while (m_pending.size() < bodyStart + length) {
            const Outcome outcome = Fill(deadline);
            if (outcome != Outcome::Complete)
                return outcome;
        }
        request.body = m_pending.substr(bodyStart, length);
        m_pending.erase(0, bodyStart + length);
    }
    request.normalized = kept + "Content-Length: " + std::to_string(request.body.size()) + "\r\n\r\n" + request.body;
    return Outcome::Complete;
}

// Decodes the chunks after the header; on success m_pending keeps only what follows the request.
HttpRequestReader::Outcome HttpRequestReader::ReadChunked(std::size_t offset, std::string& body,
                                                          Clock::time_point deadline)
{
    // offset is a position in m_pending and stays valid because Fill only appends. For
    // "4\r\nWiki\r\n0\r\n\r\n" at offset 0, the data starts at 3, its line end is checked at 7,
    // the zero chunk starts at 9 and 14 bytes are erased at the end.
    for (;;) {
        std::string::size_type lineEnd;
        while ((lineEnd = m_pending.find("\r\n", offset)) == std::string::npos) {
            if (m_pending.size() - offset > 1024)
                return Outcome::BadFraming;
            const Outcome outcome = Fill(deadline);
            if (outcome != Outcome::Complete)
                return outcome;
        }
        std::string sizeText = m_pending.substr(offset, lineEnd - offset);
        sizeText = Trim(sizeText.substr(0, sizeText.find(';')));
        std::size_t size = 0;
        if (!ParseSize(sizeText, 16, size))
            return Outcome::BadFraming;
        // The size is tested alone first, because a huge one could wrap the sum around to a small
        // number.
        if (size > kMaxBodySize || body.size() + size > kMaxBodySize)
            return Outcome::TooLarge;
        offset = lineEnd + 2;
        if (size == 0) {
            // Trailers, then the empty line.
            for (;;) {
                while ((lineEnd = m_pending.find("\r\n", offset)) == std::string::npos) {
                    const Outcome outcome = Fill(deadline);
                    if (outcome != Outcome::Complete)
                        return outcome;
                }
                const bool last = lineEnd == offset;
                offset = lineEnd + 2;
                if (last) {
                    m_pending.erase(0, offset);
                    return Outcome::Complete;
                }
            }
        }
        while (m_pending.size() < offset + size + 2) {
            const Outcome outcome = Fill(deadline);
            if (outcome != Outcome::Complete)
                return outcome;
        }
        if (m_pending.compare(offset + size, 2, "\r\n") != 0)
            return Outcome::BadFraming;
        body.append(m_pending, offset, size);
        offset += size + 2;
    }
}

} // namespace KorvaneService
