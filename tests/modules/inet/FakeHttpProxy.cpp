/*
 * Plays an HTTP proxy for one client on a thread that the constructor starts. Serve accepts,
 * records the request, sends the scripted answer and then either relays to the target or reads
 * until the client ends. The client's handle and the recorded request are shared with the other
 * threads under the mutex.
 */
#include "FakeHttpProxy.h"

#include "EngineTestSupport.h"

#include <algorithm>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace KorvaneTest {

namespace {

// Copies bytes both ways until either side ends.
void Relay(int first, int second)
{
    pollfd events[2] = {{first, POLLIN, 0}, {second, POLLIN, 0}};
    char buffer[4096];
    for (;;) {
        // Ten seconds without a byte from either side also end the relay.
        if (::poll(events, 2, 10000) <= 0)
            return;
        for (int index = 0; index < 2; ++index) {
            if (events[index].revents == 0)
                continue;
            const ssize_t size = ::recv(events[index].fd, buffer, sizeof(buffer), 0);
            if (size <= 0)
                return;
            WriteAll(events[1 - index].fd, std::string(buffer, static_cast<std::size_t>(size)));
        }
    }
}

uint16_t RequestedPort(const std::string& request)
{
    const std::size_t colon = request.find(':');
    return static_cast<uint16_t>(std::stoi(request.substr(colon + 1, request.find(' ', colon) - colon - 1)));
}

} // namespace

// The thread is the last member, so what Serve uses is already constructed when it starts.
FakeHttpProxy::FakeHttpProxy(ProxyScript script) : m_script(std::move(script)), m_thread([this] { Serve(); })
{
}

FakeHttpProxy::~FakeHttpProxy()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_client >= 0)
            ::shutdown(m_client, SHUT_RDWR);
    }
    // A proxy nobody connected to is woken by a client of its own.
    if (!m_isAccepted)
        ::close(ConnectToLoopback(Port()));
    m_thread.join();
}

std::string FakeHttpProxy::Request()
{
    WaitUntil([this] {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_hasRequest;
    });
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_request;
}

void FakeHttpProxy::Serve()
{
    const int client = m_listener.Accept();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_client = client;
    }
    m_isAccepted = true;
    std::string request;
    char byte;
    // Read byte by byte, so that anything the client sends behind the empty line stays in the
    // socket for Relay.
    while (request.find("\r\n\r\n") == std::string::npos && ::recv(client, &byte, 1, 0) == 1)
        request += byte;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_request = request;
        m_hasRequest = true;
    }
    const bool opensTunnel = m_script.opensTunnel && request.compare(0, 8, "CONNECT ") == 0;
    const int target = opensTunnel ? ConnectToLoopback(RequestedPort(request)) : -1;
    std::string answer = m_script.answer;
    if (m_script.carriesTargetsFirstBytes) {
        char buffer[4096];
        const ssize_t size = ::recv(target, buffer, sizeof(buffer), 0);
        // A failed read gives -1, which is raised to 0 so that nothing is appended.
        answer.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(size, 0)));
    }
    if (m_script.trickles) {
        for (char answerByte : answer)
            WriteAll(client, std::string(1, answerByte));
    } else {
        WriteAll(client, answer);
    }
    if (opensTunnel) {
        Relay(client, target);
        ::close(target);
    } else {
        while (::recv(client, &byte, 1, 0) == 1) {
        }
    }
    // Closing and resetting under one lock keeps the destructor from shutting down a handle number
    // that has already been closed.
    std::lock_guard<std::mutex> lock(m_mutex);
    ::close(client);
    m_client = -1;
}

} // namespace KorvaneTest
