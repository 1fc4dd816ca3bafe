#pragma once

#include "ServiceProtocol.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace KorvaneTest {

// A scriptable service-control server for what korvane-service cannot be made to do: the generated
// dispatcher on 127.0.0.1 with a free port, one thread per connection, in the test's process. It records
// every request and answers from Answers unless a scripted reply says otherwise.
class FakeControlService
{
public:
    using Clock = std::chrono::steady_clock;

    enum class Reply
    {
        Answer,
        Fault,     // a server fault with Answers::faultText
        Close,     // the request is read whole, then the connection closes unanswered
        Silence    // the connection stays open and unanswered until the fake ends or Release
    };

    struct Request
    {
        std::string operation;   // "Start", "CheckState", ...
        std::vector<std::wstring> fields;
        int connection;          // 1 for the first connection accepted, and so on
        Clock::time_point at;
    };

    // What an answered request gets.
    struct Answers
    {
        bool result = true;   // Start, Stop, IsStarted, Migrate
        std::string ruleSet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><RuleSet Version=\"2.1\"/>";
        kors__LogLevel logLevel = LOG_LEVEL_WARN;
        std::vector<kors__LogRecord> records;
        std::vector<kors__NetworkAdapterInfo> adapters;
        kors__UpnpStatus upnp;
        std::vector<kors__SslCertificateShortInfo> certificates;
        // GetSslCertificate's answer for an id listed here, else certificate.
        std::map<std::wstring, kors__SslCertificateInfo> certificatesById;
        kors__SslCertificateInfo certificate;
        std::wstring importError;
        std::string faultText = "scripted fault";
    };

    FakeControlService();
    ~FakeControlService();
    FakeControlService(const FakeControlService&) = delete;
    FakeControlService& operator=(const FakeControlService&) = delete;

    std::string Endpoint() const;
    std::wstring WideEndpoint() const;

    void SetAnswers(const Answers& answers);
    // The CheckState answers in turn, a missing one a fault; the last one repeats.
    void SetStates(const std::vector<std::optional<kors__ServiceState>>& states);
    // The next requests of the operation get these replies in turn, each after its delay; later ones
    // Answer at once.
    void Script(const std::string& operation, Reply reply, std::chrono::milliseconds delay = {});
    // Silent requests give up and close their connection.
    void Release();

    std::vector<Request> Requests() const;
    std::vector<Request> Requests(const std::string& operation) const;
    int Connections() const;

    // For the dispatcher's handlers: records the request and plays its reply; SOAP_OK means answer.
    int Serve(soap* context, const char* operation, std::vector<std::wstring> fields);
    Answers GetAnswers() const;
    std::optional<kors__ServiceState> NextState();

private:
    struct Step
    {
        Reply reply;
        std::chrono::milliseconds delay;
    };

    void AcceptLoop();
    void ServeConnection(soap* connection);
    static int CloseSocket(soap* context, SOAP_SOCKET socket);
    // True when the fake is ending or Release was called during the wait.
    bool WaitFor(std::unique_lock<std::mutex>& lock, Clock::time_point until);

    soap* m_listener;
    uint16_t m_port = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    unsigned m_releases = 0;
    Answers m_answers;
    std::vector<std::optional<kors__ServiceState>> m_states{kors__ServiceState()};
    std::size_t m_nextState = 0;
    std::map<std::string, std::deque<Step>> m_script;
    std::vector<Request> m_requests;
    int m_connections = 0;
    std::set<SOAP_SOCKET> m_open;
    std::vector<std::thread> m_threads;
    std::thread m_acceptThread;
};

} // namespace KorvaneTest
