#pragma once

#include "LoopbackTcp.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace KorvaneTest {
namespace Http {

// One request as the service received it.
struct Exchange
{
    std::string method;
    // The request target as sent: origin form, or absolute form when it came through a proxy.
    std::string target;
    // The path with its query, "/" first, whatever the form.
    std::string path;
    // Header names in lower case.
    std::map<std::string, std::string> headers;
    std::string head;
    std::string body;
};

// What the service answers.
struct Answer
{
    int status = 200;
    std::string body;
    // Before anything is sent.
    int delayMs = 0;
    // After the head and the first two body bytes.
    int delayInsideBodyMs = 0;
    // A body that never ends.
    bool isEndless = false;
    // The head announces more body than is sent before the connection closes.
    bool closesEarly = false;
};

// An HTTP/1.1 service on 127.0.0.1 that records every request and plays scripted answers, one
// connection per request. Delays end at once when the service is destroyed.
class FakeHttpService
{
public:
    FakeHttpService();
    ~FakeHttpService();
    FakeHttpService(const FakeHttpService&) = delete;
    FakeHttpService& operator=(const FakeHttpService&) = delete;

    uint16_t Port() const { return m_listener.Port(); }
    // "http://127.0.0.1:<port>/".
    std::string BaseUrl() const;
    // Requests whose path starts with the prefix get these answers in turn, the last one for ever after;
    // unscripted ones get an empty 200.
    void Script(const std::string& pathPrefix, std::vector<Answer> answers);
    std::vector<Exchange> Exchanges();
    // Whether that many requests arrived within the time.
    bool WaitForExchanges(std::size_t count, int seconds = 10);

private:
    struct Rule
    {
        std::string prefix;
        std::vector<Answer> answers;
        std::size_t next = 0;
    };

    void AcceptClients();
    void Serve(int client);
    Answer AnswerFor(const std::string& path);
    // False when the service is going away.
    bool Pause(int milliseconds);

    Listener m_listener;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_isStopping = false;
    std::vector<Rule> m_rules;
    std::vector<Exchange> m_exchanges;
    std::vector<int> m_clients;
    std::vector<std::thread> m_servers;
    std::thread m_acceptor;
};

} // namespace Http
} // namespace KorvaneTest
