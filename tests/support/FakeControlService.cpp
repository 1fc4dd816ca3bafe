/*
 * Runs a control service inside the test's process. The accept thread gives each connection its
 * own soap context and thread, where the generated dispatcher reads requests and calls the
 * handlers at the end. A handler passes through Serve, which records the request, plays the next
 * scripted step and says whether to answer; only then is the result filled from a copy of the
 * configured answers. One mutex guards the records, script, states and open sockets, and one
 * condition variable wakes delayed or silent requests when Release is called or the fake ends.
 */
#include "FakeControlService.h"

#include <Korvane/Platform/TextCodec.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace KorvaneTest {

namespace {

// Hung on the user pointer of a connection's soap context, which is how the handlers and the close
// hook, plain functions, find their fake. AcceptLoop creates it and ServeConnection deletes it.
struct ConnectionContext
{
    FakeControlService* fake;
    int id;
};

FakeControlService& Fake(soap* context)
{
    return *static_cast<ConnectionContext*>(context->user)->fake;
}

std::wstring Widen(const std::string& bytes)
{
    return Korvane::Platform::Utf8ToWide(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Writes binary data as decimal numbers, so that it can be compared as a request field: the bytes
// 0, 10 and 255 become "0 10 255", and no bytes give an empty text.
std::wstring Bytes(const std::vector<unsigned char>& bytes)
{
    std::wstring text;
    for (const unsigned char byte : bytes)
        text += (text.empty() ? L"" : L" ") + std::to_wstring(byte);
    return text;
}

// The request is recorded and its reply played; fill runs only for an answer.
template <typename Fill>
int Handle(soap* context, const char* operation, std::vector<std::wstring> fields, Fill fill)
{
    FakeControlService& fake = Fake(context);
    const int status = fake.Serve(context, operation, std::move(fields));
    if (status == SOAP_OK) {
        // Serve has let go of the mutex by now, so GetAnswers can take it. Working on a copy lets
        // a test replace the answers while the reply is being filled.
        FakeControlService::Answers answers = fake.GetAnswers();
        fill(answers);
    }
    return status;
}

} // namespace

FakeControlService::FakeControlService() : m_listener(soap_new())
{
    KorvaneProtocol::SetUpServerContext(*m_listener);
    soap_set_mode(m_listener, SOAP_IO_KEEPALIVE);
    m_listener->bind_flags = SO_REUSEADDR;
    // A negative gSOAP timeout is in microseconds, so accept gives up after 100 ms. Without a
    // limit the accept thread would sit in accept and not notice m_stopping, and the destructor's
    // join would hang.
    m_listener->accept_timeout = -100000;
    if (!soap_valid_socket(soap_bind(m_listener, "127.0.0.1", 0, 16))) {
        // The destructor does not run when the constructor throws, so the context has to be freed
        // here.
        soap_free(m_listener);
        throw std::runtime_error("the fake service could not listen");
    }
    // The bind asked for port 0, which lets the system choose a free one; the socket itself has to
    // be asked which it was.
    sockaddr_in address = {};
    socklen_t length = sizeof address;
    getsockname(m_listener->master, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    // Started last, since the loop uses the listener as soon as it runs.
    m_acceptThread = std::thread([this] { AcceptLoop(); });
}

FakeControlService::~FakeControlService()
{
    {
        // The flag is set and the open sockets are shut down under one lock, so a connection is
        // either in m_open already or finds m_stopping set when AcceptLoop registers it. The
        // shutdown ends reads that are blocked on idle connections, and the notification ends the
        // waits in Serve.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        for (const SOAP_SOCKET socket : m_open)
            shutdown(socket, SHUT_RDWR);
        m_wake.notify_all();
    }
    // The lock is released before the joins because the ending threads need it, in CloseSocket
    // among others. The accept thread goes first: once it has ended, nothing adds to m_threads
    // while the loop below walks it.
    m_acceptThread.join();
    for (std::thread& thread : m_threads)
        thread.join();
    soap_destroy(m_listener);
    soap_end(m_listener);
    soap_free(m_listener);
}

std::string FakeControlService::Endpoint() const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + "/";
}

std::wstring FakeControlService::WideEndpoint() const
{
    return Widen(Endpoint());
}

// A request that is still waiting out its delay gets the new answers too, because handlers fetch
// them after the wait.
void FakeControlService::SetAnswers(const Answers& answers)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers = answers;
}

FakeControlService::Answers FakeControlService::GetAnswers() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_answers;
}

void FakeControlService::SetStates(const std::vector<std::optional<kors__ServiceState>>& states)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_states = states;
    m_nextState = 0;
}

std::optional<kors__ServiceState> FakeControlService::NextState()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // With two states set, successive calls use the indexes 0, 1, 1 and so on: the counter keeps
    // rising, but the index stops at the last entry.
    const std::size_t index = std::min(m_nextState, m_states.size() - 1);
    ++m_nextState;
    return m_states[index];
}

void FakeControlService::Script(const std::string& operation, Reply reply, std::chrono::milliseconds delay)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_script[operation].push_back(Step{reply, delay});
}

void FakeControlService::Release()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_releases;
    m_wake.notify_all();
}

std::vector<FakeControlService::Request> FakeControlService::Requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::vector<FakeControlService::Request> FakeControlService::Requests(const std::string& operation) const
{
    std::vector<Request> matching;
    // Requests() takes the lock and returns a copy, so the filtering runs without it. Holding the
    // mutex here as well would deadlock, as it is not recursive.
    for (const Request& request : Requests()) {
        if (request.operation == operation)
            matching.push_back(request);
    }
    return matching;
}

int FakeControlService::Connections() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connections;
}

bool FakeControlService::WaitFor(std::unique_lock<std::mutex>& lock, Clock::time_point until)
{
    // The count is taken at the start, so a Release made before this wait does not end it; only a
    // later one changes the number. The predicate also sends spurious wake-ups back to waiting.
    const unsigned releases = m_releases;
    return m_wake.wait_until(lock, until, [&] { return m_stopping || m_releases != releases; });
}

int FakeControlService::Serve(soap* context, const char* operation, std::vector<std::wstring> fields)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Recorded before any delay or silence, so a test can see that a request has arrived while it
    // is still unanswered, and its time is that of arrival.
    m_requests.push_back(
        Request{operation, std::move(fields), static_cast<ConnectionContext*>(context->user)->id, Clock::now()});
    Step step{Reply::Answer, std::chrono::milliseconds(0)};
    std::deque<Step>& script = m_script[operation];
    if (!script.empty()) {
        // The step is taken out before the wait, during which the mutex is free. Two requests for
        // the same operation on different connections therefore get successive steps, not the same
        // one.
        step = script.front();
        script.pop_front();
    }
    // An interrupted delay turns whatever was scripted into a close. Without a script the delay is
    // zero and the wait returns at once, but it still reports an ending fake, so no request is
    // answered after that.
    if (WaitFor(lock, Clock::now() + step.delay))
        step.reply = Reply::Close;
    if (step.reply == Reply::Silence) {
        WaitFor(lock, Clock::time_point::max());
        step.reply = Reply::Close;
    }
    switch (step.reply) {
    case Reply::Fault:
        return soap_receiver_fault(context, m_answers.faultText.c_str(), nullptr);
    case Reply::Close:
        // Shutting the socket down lets the client see the end of the connection at once, while
        // SOAP_STOP keeps the dispatcher from sending a reply. The descriptor itself is closed
        // later, through CloseSocket.
        shutdown(context->socket, SHUT_RDWR);
        return SOAP_STOP;
    default:
        return SOAP_OK;
    }
}

void FakeControlService::AcceptLoop()
{
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopping)
                return;
        }
        // This covers the timeout as well as real failures; both lead back to the check of
        // m_stopping.
        if (!soap_valid_socket(soap_accept(m_listener)))
            continue;
        // The copy carries the accepted socket and the listener's settings into the new thread,
        // leaving the listener free for the next accept.
        soap* connection = soap_copy(m_listener);
        std::lock_guard<std::mutex> lock(m_mutex);
        connection->user = new ConnectionContext{this, ++m_connections};
        connection->fclosesocket = CloseSocket;
        m_open.insert(connection->socket);
        // The fake may have begun to end between the accept and the lock, when its destructor
        // could not find this socket in m_open. The thread is started all the same and ends
        // quickly, since its reads find the connection shut.
        if (m_stopping)
            shutdown(connection->socket, SHUT_RDWR);
        m_threads.emplace_back([this, connection] { ServeConnection(connection); });
    }
}

void FakeControlService::ServeConnection(soap* connection)
{
    // Returns when the connection is over, not after one request, because keep-alive is on. The
    // request's objects and memory are released next, and the context last.
    soap_serve(connection);
    soap_destroy(connection);
    soap_end(connection);
    soap_force_closesock(connection);
    // The close hook needs it to the end.
    ConnectionContext* context = static_cast<ConnectionContext*>(connection->user);
    soap_free(connection);
    delete context;
}

// Forgotten before it is closed, so that the end of the fake never shuts a number another socket reuses.
int FakeControlService::CloseSocket(soap* context, SOAP_SOCKET socket)
{
    FakeControlService& fake = Fake(context);
    std::lock_guard<std::mutex> lock(fake.m_mutex);
    fake.m_open.erase(socket);
    return close(socket);
}

} // namespace KorvaneTest

// The dispatcher's handlers, one per operation.

using KorvaneTest::FakeControlService;
using KorvaneTest::Handle;

int kors__Start(soap* context, bool& startServerResult)
{
    return Handle(context, "Start", {}, [&](FakeControlService::Answers& a) { startServerResult = a.result; });
}

int kors__Stop(soap* context, bool& stopServerResult)
{
    return Handle(context, "Stop", {}, [&](FakeControlService::Answers& a) { stopServerResult = a.result; });
}

int kors__IsStarted(soap* context, bool& isServerStartedResult)
{
    return Handle(context, "IsStarted", {}, [&](FakeControlService::Answers& a) { isServerStartedResult = a.result; });
}

int kors__GetRuleSet(soap* context, std::string& getRuleListResult)
{
    return Handle(context, "GetRuleSet", {}, [&](FakeControlService::Answers& a) { getRuleListResult = a.ruleSet; });
}

int kors__CheckState(soap* context, kors__ServiceState& state)
{
    FakeControlService& fake = KorvaneTest::Fake(context);
    // Does not use Handle because the answer comes from the list of states. A scripted fault or
    // close returns before NextState, so it uses up no state: the next answered request gets the
    // one that was due.
    const int status = fake.Serve(context, "CheckState", {});
    if (status != SOAP_OK)
        return status;
    const std::optional<kors__ServiceState> next = fake.NextState();
    if (!next)
        return soap_receiver_fault(context, "state unavailable", nullptr);
    state = *next;
    return SOAP_OK;
}

int kors__UpdateRules(soap* context, std::wstring sereleasedRulesToUpdate, kors__UpdateRulesResult&)
{
    return Handle(context, "UpdateRules", {sereleasedRulesToUpdate}, [](FakeControlService::Answers&) {});
}

int kors__EnableRules(soap* context, std::vector<std::wstring> rulesUuidsToEnable, kors__EnableRulesResult&)
{
    // Each id becomes a field of its own, in the order received, so an empty list is recorded as a
    // request without fields. DisableRules, DeleteRules and DeleteSslCertificates do the same.
    return Handle(context, "EnableRules", rulesUuidsToEnable, [](FakeControlService::Answers&) {});
}

int kors__DisableRules(soap* context, std::vector<std::wstring> rulesUuidsToDisable, kors__DisableRulesResult&)
{
    return Handle(context, "DisableRules", rulesUuidsToDisable, [](FakeControlService::Answers&) {});
}

int kors__DeleteRules(soap* context, std::vector<std::wstring> rulesUuidsToDelete, kors__DeleteRulesResult&)
{
    return Handle(context, "DeleteRules", rulesUuidsToDelete, [](FakeControlService::Answers&) {});
}

int kors__GetLogRecords(soap* context, unsigned int recordsNumber, kors__GetLogRecordsResponse& result)
{
    return Handle(context, "GetLogRecords", {std::to_wstring(recordsNumber)},
                  [&](FakeControlService::Answers& a) { result.getLogRecordsResult = a.records; });
}

int kors__SetLogLevel(soap* context, kors__LogLevel logLevel, kors__SetLogLevelResult&)
{
    // The level is recorded as the decimal number of its enumerator, not as its name.
    return Handle(context, "SetLogLevel", {std::to_wstring(logLevel)}, [](FakeControlService::Answers&) {});
}

int kors__GetLogLevel(soap* context, kors__LogLevel& getLogLevelResult)
{
    return Handle(context, "GetLogLevel", {}, [&](FakeControlService::Answers& a) { getLogLevelResult = a.logLevel; });
}

int kors__Migrate(soap* context, bool& migrateResult)
{
    return Handle(context, "Migrate", {}, [&](FakeControlService::Answers& a) { migrateResult = a.result; });
}

int kors__GetNetworkAdapters(soap* context, kors__GetNetworkAdaptersResponse& result)
{
    return Handle(context, "GetNetworkAdapters", {},
                  [&](FakeControlService::Answers& a) { result.getNetworkAdaptersResult = a.adapters; });
}

int kors__GetUpnpStatus(soap* context, kors__UpnpStatus& status)
{
    return Handle(context, "GetUpnpStatus", {}, [&](FakeControlService::Answers& a) { status = a.upnp; });
}

int kors__GetSslCertificates(soap* context, kors__GetSslCertificatesResponse& result)
{
    return Handle(context, "GetSslCertificates", {},
                  [&](FakeControlService::Answers& a) { result.getSslCertificatesResult = a.certificates; });
}

int kors__GetSslCertificate(soap* context, std::wstring id, kors__SslCertificateInfo& info)
{
    return Handle(context, "GetSslCertificate", {id}, [&](FakeControlService::Answers& a) {
        const auto found = a.certificatesById.find(id);
        info = found != a.certificatesById.end() ? found->second : a.certificate;
    });
}

int kors__DeleteSslCertificates(soap* context, std::vector<std::wstring> idsToDelete, kors__DeleteSslCertificateResult&)
{
    return Handle(context, "DeleteSslCertificates", idsToDelete, [](FakeControlService::Answers&) {});
}

int kors__ImportSslCertificateX509(soap* context, std::vector<unsigned char> certificate, std::string privateKey,
                                   std::wstring& error)
{
    // The fields are the certificate as decimal bytes, then the key as text. An answered import is
    // not a fault even when it carries an error text.
    return Handle(context, "ImportSslCertificateX509", {KorvaneTest::Bytes(certificate), KorvaneTest::Widen(privateKey)},
                  [&](FakeControlService::Answers& a) { error = a.importError; });
}

int kors__ImportSslCertificatePkcs12(soap* context, std::vector<unsigned char> certificate, std::string password,
                                     std::wstring& error)
{
    return Handle(context, "ImportSslCertificatePkcs12", {KorvaneTest::Bytes(certificate), KorvaneTest::Widen(password)},
                  [&](FakeControlService::Answers& a) { error = a.importError; });
}
