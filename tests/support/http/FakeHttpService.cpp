/*
 * Reads one request per connection, records it and plays back the answer scripted for its path.
 * Serve runs on the client's thread: it takes the head from ReadHead, lets Parse split it,
 * completes the body, then picks the answer and stores the exchange under m_mutex. Delays and
 * sends come after that lock is released, so a test can add scripts or read exchanges while a
 * client is still being served.
 */
#include "FakeHttpService.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include <sys/socket.h>

namespace KorvaneTest {
namespace Http {

namespace {

std::string Lower(std::string text)
{
    // tolower is undefined for negative values other than EOF, hence the unsigned char parameter.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

Exchange Parse(const std::string& head)
{
    Exchange exchange;
    exchange.head = head;
    std::istringstream lines(head);
    std::string line;
    std::getline(lines, line);
    std::istringstream requestLine(line);
    requestLine >> exchange.method >> exchange.target;
    exchange.path = exchange.target;
    const std::size_t scheme = exchange.target.find("://");
    if (scheme != std::string::npos) {
        // The search starts behind the two slashes of the scheme, so the first one found begins
        // the path. A target without one stands for the root.
        const std::size_t slash = exchange.target.find('/', scheme + 3);
        exchange.path = slash == std::string::npos ? "/" : exchange.target.substr(slash);
    }
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The empty line that ends the head has no colon and is skipped here. A repeated header
        // keeps its last value.
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::size_t value = line.find_first_not_of(' ', colon + 1);
        exchange.headers[Lower(line.substr(0, colon))] = value == std::string::npos ? "" : line.substr(value);
    }
    return exchange;
}

std::string Head(int status, std::size_t length)
{
    return "HTTP/1.1 " + std::to_string(status) + " Scripted\r\nContent-Type: text/plain\r\nContent-Length: " +
           std::to_string(length) + "\r\nConnection: close\r\n\r\n";
}

} // namespace

FakeHttpService::FakeHttpService()
{
    Start();
}

FakeHttpService::~FakeHttpService()
{
    Stop();
}

std::string FakeHttpService::BaseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(Port()) + "/";
}

void FakeHttpService::Script(const std::string& pathPrefix, std::vector<Answer> answers)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Scripting a prefix again discards the old rule with its progress, and the new rule goes to
    // the end of the search order.
    m_rules.erase(std::remove_if(m_rules.begin(), m_rules.end(),
                                 [&pathPrefix](const Rule& rule) { return rule.prefix == pathPrefix; }),
                  m_rules.end());
    m_rules.push_back({pathPrefix, std::move(answers), 0});
}

std::vector<Exchange> FakeHttpService::Exchanges()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_exchanges;
}

bool FakeHttpService::WaitForExchanges(std::size_t count, int seconds)
{
    return WaitFor(seconds, [&] { return m_exchanges.size() >= count; });
}

// The caller holds m_mutex, since next changes here. Rules are tried in order, so of two matching
// prefixes the one scripted earlier wins.
Answer FakeHttpService::AnswerFor(const std::string& path)
{
    for (Rule& rule : m_rules) {
        if (path.compare(0, rule.prefix.size(), rule.prefix) != 0 || rule.answers.empty())
            continue;
        // With two answers, next runs through 0, 1, 2, 3 and the answers picked are 0, 1, 1, 1.
        const Answer answer = rule.answers[std::min(rule.next, rule.answers.size() - 1)];
        ++rule.next;
        return answer;
    }
    return Answer();
}

void FakeHttpService::Serve(int client)
{
    std::string body;
    const std::string head = ReadHead(client, body);
    if (!head.empty()) {
        Exchange exchange = Parse(head);
        const auto length = exchange.headers.find("content-length");
        const std::size_t expected = length == exchange.headers.end() ? 0 : std::stoul(length->second);
        char buffer[4096];
        // ReadHead may already have taken part of the body, so only the remainder is read. If the
        // client ends early, the exchange keeps what came.
        while (body.size() < expected) {
            const ssize_t size = ::recv(client, buffer, sizeof(buffer), 0);
            if (size <= 0)
                break;
            body.append(buffer, static_cast<std::size_t>(size));
        }
        exchange.body = body;
        Answer answer;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            answer = AnswerFor(exchange.path);
            m_exchanges.push_back(std::move(exchange));
        }
        Changed();
        if (Pause(answer.delayMs)) {
            if (answer.isEndless) {
                const std::string chunk(16 * 1024, 'x');
                // The head announces 2^40 bytes, so the client goes on expecting more. The loop
                // ends when a send fails or Pause(0) reports the stop.
                if (SendAll(client, Head(answer.status, 1ul << 40)))
                    while (SendAll(client, chunk) && Pause(0)) {
                    }
            } else {
                // A five-byte body with closesEarly is announced as 105 bytes; two go out with the
                // head and three after the inner delay.
                const std::size_t announced = answer.body.size() + (answer.closesEarly ? 100 : 0);
                const std::size_t first = std::min<std::size_t>(2, answer.body.size());
                if (SendAll(client, Head(answer.status, announced) + answer.body.substr(0, first)) &&
                    Pause(answer.delayInsideBodyMs))
                    SendAll(client, answer.body.substr(first));
            }
        }
    }
}

} // namespace Http
} // namespace KorvaneTest
