#pragma once

#include "ConnectionServer.h"

#include <cstdint>
#include <map>
#include <string>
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
class FakeHttpService : public ConnectionServer
{
public:
    FakeHttpService();
    ~FakeHttpService() override;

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

    void Serve(int client) override;
    Answer AnswerFor(const std::string& path);

    std::vector<Rule> m_rules;
    std::vector<Exchange> m_exchanges;
};

} // namespace Http
} // namespace KorvaneTest
