/*
 * Plays a scripted HTTP server for client tests and builds SOAP answers for it. The constructor
 * starts accepting; each connection then runs Serve on its own thread, which cuts the byte stream
 * into requests, records each one and sends back the current answer. The answer and the request
 * list are shared between those threads and the test, so both are used only under m_mutex.
 */
#include "RawHttpPeer.h"

#include "ServiceProtocol.h"

#include <poll.h>
#include <strings.h>
#include <sys/socket.h>

namespace KorvaneTest {

namespace {

// Content-Length of a header block, 0 when absent.
std::size_t DeclaredLength(const std::string& headers)
{
    std::size_t position = 0;
    // The search begins at the first line break, so the request line is not taken for a header.
    while ((position = headers.find("\r\n", position)) != std::string::npos) {
        position += 2;
        static const char kName[] = "content-length:";
        if (strncasecmp(headers.c_str() + position, kName, sizeof kName - 1) == 0)
            return std::stoul(headers.substr(position + sizeof kName - 1));
    }
    return 0;
}

} // namespace

RawHttpPeer::RawHttpPeer()
{
    Start();
}

RawHttpPeer::~RawHttpPeer()
{
    // The threads call this class's Serve and use its members, so they must be joined before
    // either is gone.
    Stop();
}

std::string RawHttpPeer::Endpoint() const
{
    return "http://127.0.0.1:" + std::to_string(Port()) + "/";
}

void RawHttpPeer::SetAnswer(const std::string& bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answer = bytes;
}

std::vector<std::string> RawHttpPeer::GetRequests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

void RawHttpPeer::Serve(int connection)
{
    std::string pending;
    for (;;) {
        std::size_t end;
        while ((end = pending.find("\r\n\r\n")) == std::string::npos ||
               pending.size() < end + 4 + DeclaredLength(pending.substr(0, end + 2))) {
            // A client that stays silent this long is given up; Stop shuts the socket down.
            pollfd fds[] = {{connection, POLLIN, 0}};
            if (poll(fds, 1, 10000) <= 0)
                return;
            char buffer[65536];
            const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0)
                return;
            pending.append(buffer, static_cast<std::size_t>(got));
        }
        // With the blank line found at 100 and a Content-Length of 20, the request is 124 bytes
        // long.
        const std::size_t size = end + 4 + DeclaredLength(pending.substr(0, end + 2));
        std::string answer;
        {
            // The answer is copied under the lock and sent after it, so a slow client does not
            // hold up SetAnswer or other connections.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back(pending.substr(0, size));
            answer = m_answer;
        }
        // Bytes past this request stay in pending, so a second request that came in the same read
        // is served on the next turn.
        pending.erase(0, size);
        if (answer.empty() || send(connection, answer.data(), answer.size(), MSG_NOSIGNAL) < 0)
            return;
    }
}

std::string ServiceNamespace()
{
    // The table of namespaces ends with an entry whose id is null.
    for (const Namespace* entry = namespaces; entry->id != nullptr; ++entry) {
        if (std::string(entry->id) == "kors")
            return entry->ns;
    }
    return "";
}

std::string SoapAnswer(const std::string& body, const std::string& status)
{
    const std::string envelope =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:kors=\"" +
        ServiceNamespace() + "\"><SOAP-ENV:Body>" + body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
    return "HTTP/1.1 " + status + "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
           std::to_string(envelope.size()) + "\r\nConnection: keep-alive\r\n\r\n" + envelope;
}

} // namespace KorvaneTest
