/*
 * Serves the control protocol with one acceptor thread and one detached thread per connection. A
 * connection thread reads a whole HTTP request, checks the XML of a POST, and then lets the gSOAP
 * runtime parse it from memory and write the answer to the socket. The mutex guards the connection
 * list, which decides who gives way when the server is full and tells Stop when the last thread is
 * done. A wake pipe interrupts the waits at shutdown. Start comes after construction, and Stop
 * must finish before the object goes away.
 */
#include "ControlServer.h"

#include "HttpRequestReader.h"
#include "RequestXmlCheck.h"

#include "ServiceProtocol.h"

#include <Korvane/Log.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// The dispatcher that soapcpp2 generates.
extern "C" int soap_serve_request(struct soap*);

namespace KorvaneService {

namespace {

using Clock = std::chrono::steady_clock;

// How long Stop lets running requests finish before it shuts their sockets down.
const auto kStopGrace = std::chrono::milliseconds(800);

// One context per connection; the runtime reads the checked request from memory and writes the answer
// to the socket by a deadline.
struct Exchange : soap
{
    std::string input;
    std::size_t offset = 0;
    int connection = -1;   // soap::socket is reset by the runtime; this one stays
    Clock::time_point deadline;
};

// Returning 0 once the input is used up means end of data to the runtime, so it does not wait on
// the socket. With 10 bytes left and room for 65536, it copies 10.
size_t ReceiveFromRequest(soap* context, char* buffer, size_t length)
{
    Exchange& exchange = static_cast<Exchange&>(*context);
    const std::size_t count = std::min(length, exchange.input.size() - exchange.offset);
    std::memcpy(buffer, exchange.input.data() + exchange.offset, count);
    exchange.offset += count;
    return count;
}

// The deadline covers the whole answer and is not renewed after a partial send, so a client that
// reads a few bytes at a time cannot hold the thread for longer.
int SendByDeadline(soap* context, const char* data, size_t length)
{
    Exchange& exchange = static_cast<Exchange&>(*context);
    while (length > 0) {
        const ssize_t sent = send(exchange.connection, data, length, MSG_NOSIGNAL);
        if (sent > 0) {
            data += sent;
            length -= static_cast<std::size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return SOAP_EOF;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(exchange.deadline - Clock::now());
        if (left.count() <= 0)
            return SOAP_EOF;
        pollfd fd = {exchange.connection, POLLOUT, 0};
        // The remaining time was rounded down to whole milliseconds, so one is added: 2.7 ms left
        // gives 2 and waits up to 3. The result is not needed, because the next pass tries to send
        // and checks the deadline again.
        poll(&fd, 1, static_cast<int>(left.count()) + 1);
    }
    return SOAP_OK;
}

// The connection is ours to close, not the runtime's.
int KeepSocket(soap*)
{
    return SOAP_OK;
}

void SetUp(Exchange& exchange, void* user, int socket, const ControlTimeLimits& limits)
{
    soap_set_imode(&exchange, SOAP_IO_KEEPALIVE);
    soap_set_omode(&exchange, SOAP_IO_KEEPALIVE);
    KorvaneProtocol::SetUpServerContext(exchange);
    exchange.user = user;
    exchange.connection = socket;
    // Set after SetUpServerContext, so that these callbacks are the ones in force.
    exchange.frecv = &ReceiveFromRequest;
    exchange.fsend = &SendByDeadline;
    exchange.fclose = &KeepSocket;
    exchange.fpoll = nullptr;
    exchange.max_keep_alive = 0;
    // Only advertised in the Keep-Alive header: reading is ours.
    exchange.recv_timeout = static_cast<int>(std::max<long>(1, limits.idle.count() / 1000));
    exchange.recv_maxlength = HttpRequestReader::kMaxBodySize + HttpRequestReader::kMaxHeaderSize + 64;
}

void Prepare(Exchange& exchange, std::string input, const ControlTimeLimits& limits)
{
    // Objects go before the memory that soap_end releases; this clears what an earlier request on
    // the same connection left.
    soap_destroy(&exchange);
    soap_end(&exchange);
    exchange.input = std::move(input);
    exchange.offset = 0;
    exchange.socket = exchange.connection;
    exchange.keep_alive = 100;   // advertised as the Keep-Alive header's max
    exchange.deadline = Clock::now() + limits.answer;
}

// A refusal before the runtime has read anything. Every fault answer ends the connection.
void SendRefusal(Exchange& exchange, int status, const std::string& text, const ControlTimeLimits& limits)
{
    Prepare(exchange, "", limits);
    if (status == SOAP_CLI_FAULT)
        soap_sender_fault(&exchange, text.c_str(), nullptr);
    else
        soap_receiver_fault(&exchange, text.c_str(), nullptr);
    // The fault helpers set their own error code, so the wanted status has to be stored after them
    // to reach soap_send_fault.
    exchange.error = status;
    soap_send_fault(&exchange);
    soap_destroy(&exchange);
    soap_end(&exchange);
}

// After an answer to a request that was not read whole: closing with unread bytes would reset the
// connection and could destroy the answer before the client reads it, so the rest is read and dropped
// for a moment first.
void DrainBeforeClose(int socket, int wake)
{
    // Ends our side first, so the client sees that the answer is complete while its remaining
    // bytes are still being read.
    shutdown(socket, SHUT_WR);
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd fds[] = {{socket, POLLIN, 0}, {wake, POLLIN, 0}};
        // The one-second limit is for the whole drain, not for a single read, and a stop request
        // cuts it short.
        if (left.count() <= 0 || poll(fds, 2, static_cast<int>(left.count()) + 1) <= 0 || (fds[1].revents & POLLIN) != 0)
            return;
        char buffer[65536];
        const ssize_t got = recv(socket, buffer, sizeof buffer, 0);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
            return;
    }
}

// True when the connection stays open for another request.
bool Dispatch(Exchange& exchange, std::string input, const ControlTimeLimits& limits)
{
    Prepare(exchange, std::move(input), limits);
    if (soap_begin_serve(&exchange) != SOAP_OK) {
        // Codes from SOAP_STOP up tell the runtime that no fault is to be sent, so they just end
        // the connection.
        if (exchange.error < SOAP_STOP)
            soap_send_fault(&exchange);
    } else if (soap_serve_request(&exchange) != SOAP_OK && exchange.error != SOAP_OK && exchange.error < SOAP_STOP) {
        soap_send_fault(&exchange);
    }
    const bool keep = exchange.error == SOAP_OK && exchange.keep_alive != 0;
    soap_destroy(&exchange);
    soap_end(&exchange);
    return keep;
}

} // namespace

struct ControlServer::Connection
{
    explicit Connection(int s) : socket(s) {}
    int socket;
    // Atomic because Serve sets it to true without the mutex while Admit may be reading it.
    std::atomic<bool> busy{false};
    Clock::time_point idleSince = Clock::now();   // under the server's mutex
    bool evicted = false;                          // under the server's mutex
};

ControlTimeLimits ControlTimeLimits::FromEnvironment()
{
    ControlTimeLimits limits;
    // One positive number replaces the three limits together: "250" gives 250 ms for idle, request
    // and answer. An unset, zero, negative or non-numeric value keeps the defaults.
    const char* knob = std::getenv("KORVANE_TEST_CONTROL_TIME_LIMIT_MS");
    if (knob != nullptr && std::atol(knob) > 0)
        limits.idle = limits.request = limits.answer = std::chrono::milliseconds(std::atol(knob));
    return limits;
}

ControlServer::ControlServer(BoundEndpoint endpoint, void* user, ControlTimeLimits limits)
    : m_endpoint(std::move(endpoint)), m_user(user), m_limits(limits)
{
    if (pipe2(m_wake, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("could not make the control server's wake pipe: ") +
                                 std::strerror(errno));
}

ControlServer::~ControlServer()
{
    // Has to come first: until it returns, threads may still use the listeners and the pipe closed
    // below.
    Stop();
    for (const int listener : m_endpoint.listeners)
        close(listener);
    close(m_wake[0]);
    close(m_wake[1]);
}

// To be called once, since assigning to a std::thread that is still joinable terminates the
// program.
void ControlServer::Start()
{
    m_acceptor = std::thread([this] { Accept(); });
}

void ControlServer::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopped)
            return;
        m_stopped = true;
    }
    // The pipe stays readable: every wait of every connection sees it.
    (void)!write(m_wake[1], "x", 1);
    // Joined before the lock is taken, because Admit needs the same mutex. After this no
    // connection can be added, so the list can only shrink.
    if (m_acceptor.joinable())
        m_acceptor.join();
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_ended.wait_for(lock, kStopGrace, [this] { return m_connections.empty(); })) {
        for (const std::shared_ptr<Connection>& connection : m_connections)
            shutdown(connection->socket, SHUT_RDWR);
        // No time limit here: the connection threads use this object, so it must outlive them. The
        // shutdown above makes their socket calls return, and they then remove themselves in
        // Forget.
        m_ended.wait(lock, [this] { return m_connections.empty(); });
    }
}

void ControlServer::Accept()
{
    std::vector<pollfd> fds;
    for (const int listener : m_endpoint.listeners)
        fds.push_back({listener, POLLIN, 0});
    // The wake pipe is kept last, which is why the code below looks at back() for it and the
    // listener loop stops one short of the end.
    fds.push_back({m_wake[0], POLLIN, 0});
    for (;;) {
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) {
            Korvane::GetLog().AppendError(std::string("The control endpoint stopped accepting: ") +
                                          std::strerror(errno));
            return;
        }
        if ((fds.back().revents & POLLIN) != 0)
            return;
        for (std::size_t i = 0; i + 1 < fds.size(); ++i) {
            if ((fds[i].revents & POLLIN) == 0)
                continue;
            const int socket = accept4(fds[i].fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (socket >= 0)
                Admit(socket);
            else if (errno == EMFILE || errno == ENFILE)
                poll(nullptr, 0, 100);   // the listener stays readable: do not spin
        }
    }
}

// Room for one more: the longest-idle kept-alive connection gives way; when all are mid-request the
// newcomer is told so.
void ControlServer::Admit(int socket)
{
    auto connection = std::make_shared<Connection>(socket);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::size_t live = 0;
        std::shared_ptr<Connection> oldest;
        for (const std::shared_ptr<Connection>& known : m_connections) {
            // An evicted connection stays listed until its thread reaches Forget, but its place
            // has already been given away, so it is not counted.
            if (known->evicted)
                continue;
            ++live;
            // Bytes waiting unread mean a request has begun, even before its thread has looked.
            char byte;
            // Peeking leaves the byte for the connection's own thread. A result of 0 means the
            // client has closed, so such a connection may give way.
            const bool waiting = recv(known->socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
            if (!known->busy && !waiting && (!oldest || known->idleSince < oldest->idleSince))
                oldest = known;
        }
        if (live >= kMaxConnections) {
            if (!oldest) {
                Korvane::GetLog().AppendDebug("A control connection was refused: all connections are busy.");
                Exchange exchange;
                SetUp(exchange, m_user, socket, m_limits);
                SendRefusal(exchange, 503, "Too many connections", m_limits);
                close(socket);
                return;
            }
            oldest->evicted = true;
            // This only wakes the connection's thread; the descriptor stays open until that thread
            // calls Forget.
            shutdown(oldest->socket, SHUT_RDWR);
        }
        // Listed before its thread starts, so that Forget finds it and Stop waits for it.
        m_connections.push_back(connection);
    }
    // The thread's copy of the pointer keeps the Connection alive after it leaves the list.
    std::thread([this, connection] { Serve(connection); }).detach();
}

// Closed only once out of the list: the acceptor peeks at and shuts down listed sockets, and a closed
// number may already belong to a newer connection.
void ControlServer::Forget(const std::shared_ptr<Connection>& connection)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connections.remove(connection);
    close(connection->socket);
    // Notified with the mutex held, so Stop cannot return and let the server be destroyed until
    // this thread has let go of the lock.
    m_ended.notify_all();
}

void ControlServer::Serve(const std::shared_ptr<Connection>& connection)
{
    Korvane::Singletons::LogPolicy& log = Korvane::GetLog();
    // An exception leaving a detached thread would terminate the process, and skipping Forget
    // would make Stop wait forever. The exchange and the reader live inside this block, so they
    // are gone before the socket is closed.
    try {
        Exchange exchange;
        SetUp(exchange, m_user, connection->socket, m_limits);
        HttpRequestReader reader(connection->socket, m_wake[0]);
        for (;;) {
            {
                // Flag and time change together under the mutex, so Admit does not pair a fresh
                // idle flag with an old time.
                std::lock_guard<std::mutex> lock(m_mutex);
                connection->busy = false;
                connection->idleSince = Clock::now();
            }
            if (reader.WaitForRequest(m_limits.idle) != HttpRequestReader::Outcome::Complete)
                break;
            // From here on Admit will not choose this connection to give way.
            connection->busy = true;
            HttpRequest request;
            const HttpRequestReader::Outcome outcome = reader.Read(request, Clock::now() + m_limits.request);
            if (outcome == HttpRequestReader::Outcome::TooLarge) {
                log.AppendDebug("A control request was refused: too large.");
                SendRefusal(exchange, SOAP_CLI_FAULT, "Request too large", m_limits);
                DrainBeforeClose(connection->socket, m_wake[0]);
                break;
            }
            if (outcome == HttpRequestReader::Outcome::BadFraming) {
                log.AppendDebug("A control request was refused: bad HTTP framing.");
                SendRefusal(exchange, SOAP_CLI_FAULT, "Malformed request: bad HTTP framing", m_limits);
                break;
            }
            if (outcome != HttpRequestReader::Outcome::Complete)
                break;
            // The check runs on the body before the runtime parses anything, so a refused document
            // does not reach the generated code.
            if (request.method == "POST") {
                const std::string problem = FindXmlProblem(request.body);
                if (!problem.empty()) {
                    log.AppendDebug("A control request was refused: " + problem + ".");
                    SendRefusal(exchange, SOAP_CLI_FAULT, "Malformed request: " + problem, m_limits);
                    break;
                }
            }
            if (!Dispatch(exchange, std::move(request.normalized), m_limits))
                break;
            // A request in progress still gets its answer during a stop, but the connection does
            // not wait for another one.
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopped)
                break;
        }
    } catch (const std::exception& e) {
        log.AppendError(std::string("A control connection failed: ") + e.what());
    } catch (...) {
        log.AppendError("A control connection failed: Unknown error");
    }
    Forget(connection);
}

} // namespace KorvaneService
