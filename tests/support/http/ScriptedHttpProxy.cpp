/*
 * Records each request a client sends and then, depending on its form, tunnels it, forwards it or
 * rejects it. Serve does all of this on the client's thread: it matches the request line, connects
 * to the target port, stores what it saw, answers, and stays in Relay until one side ends.
 */
#include "ScriptedHttpProxy.h"

#include <regex>

namespace KorvaneTest {
namespace Http {

ScriptedHttpProxy::ScriptedHttpProxy(std::string connectAnswer) : m_connectAnswer(std::move(connectAnswer))
{
    Start();
}

ScriptedHttpProxy::~ScriptedHttpProxy()
{
    Stop();
}

std::vector<ScriptedHttpProxy::Seen> ScriptedHttpProxy::Requests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

bool ScriptedHttpProxy::WaitForRequests(std::size_t count, int seconds)
{
    return WaitFor(seconds, [&] { return m_requests.size() >= count; });
}

void ScriptedHttpProxy::Serve(int client)
{
    static const std::regex connect("CONNECT 127\\.0\\.0\\.1:(\\d+) HTTP/1\\.\\d");
    static const std::regex absolute("[A-Z]+ http://127\\.0\\.0\\.1:(\\d+)/\\S* HTTP/1\\.\\d");
    // The leading line break keeps the match at the start of a header line, and icase accepts any
    // spelling of the name.
    static const std::regex authorization("\r\nProxy-Authorization: *([^\r]*)\r\n", std::regex::icase);
    std::string rest;
    const std::string head = ReadHead(client, rest);
    int target = -1;
    if (!head.empty()) {
        Seen seen;
        seen.requestLine = head.substr(0, head.find("\r\n"));
        std::smatch match;
        if (std::regex_search(head, match, authorization))
            seen.authorization = match[1];
        const bool isConnect = std::regex_match(seen.requestLine, match, connect);
        // The second match is skipped for a CONNECT, because it would overwrite the port captured
        // in match.
        const bool isAbsolute = !isConnect && std::regex_match(seen.requestLine, match, absolute);
        const bool opens = isAbsolute || (isConnect && m_connectAnswer.compare(0, 12, "HTTP/1.1 200") == 0) ||
                           (isConnect && m_connectAnswer.compare(0, 12, "HTTP/1.0 200") == 0);
        if (opens)
            target = ConnectLoopback(static_cast<uint16_t>(std::stoi(match[1])));
        // Tracked before any relaying, so that Stop can shut this socket down and end a waiting
        // Relay.
        if (target >= 0)
            Track(target);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back(seen);
        }
        Changed();
        // A scripted 200 becomes a 502 when the port could not be reached; a scripted refusal goes
        // out as it is. Tunnel bytes that arrived together with the CONNECT are in rest and must
        // reach the target first.
        if (isConnect && SendAll(client, target >= 0 || !opens ? m_connectAnswer : "HTTP/1.1 502 Bad Gateway\r\n\r\n") &&
            target >= 0 && SendAll(target, rest))
            Relay(client, target);
        else if (isAbsolute && target >= 0 && SendAll(target, head + rest))
            Relay(client, target);
        else if (!isConnect && !isAbsolute)
            SendAll(client, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    }
    if (target >= 0)
        Close(target);
}

} // namespace Http
} // namespace KorvaneTest
