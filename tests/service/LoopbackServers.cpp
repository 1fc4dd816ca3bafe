/*
 * Gives tests TCP peers on the loopback interface, blocking helpers for talking to them, and text
 * for rules and log checks. The echo server is listening and knows its port before its constructor
 * returns; one thread then accepts, and each accepted connection is served on a thread of its own.
 * Destruction runs the other way: the accept loop ends first, then the echo threads are joined.
 * The read and write loops hide partial transfers, and the server echoes through the same write
 * loop that its clients can use.
 */
#include "LoopbackServers.h"

#include "LoopbackTcp.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>

namespace KorvaneTest {

// Binding port 0 makes the kernel pick a port, and getsockname tells which. The probe is closed
// before the return so that the caller's own program can bind the number.
int FreePort()
{
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = LoopbackAddress(0);
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
}

int RefusingPort()
{
    return Http::RefusingLoopbackPort();
}

int Connect(int port)
{
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = LoopbackAddress(port);
    if (connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        close(client);
        return -1;
    }
    return client;
}

// One write may take only part of the data: if 6 of 10 bytes go out, the next round starts at
// offset 6 with 4 left. Empty data succeeds without a write.
bool WriteAll(int handle, const std::string& data)
{
    for (std::size_t done = 0; done < data.size();) {
        const ssize_t written = write(handle, data.data() + done, data.size() - done);
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

std::string ReadExactly(int handle, std::size_t size)
{
    std::string data;
    char buffer[65536];
    while (data.size() < size) {
        // The smaller of the two sizes keeps the read from taking bytes beyond the requested size,
        // which stay in the socket for the next call.
        const ssize_t n = read(handle, buffer, std::min(sizeof(buffer), size - data.size()));
        if (n <= 0)
            break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    return data;
}

EchoServer::EchoServer(Greeting greeting) : m_greeting(std::move(greeting)), m_listener(socket(AF_INET, SOCK_STREAM, 0))
{
    sockaddr_in address = LoopbackAddress(0);
    bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen(m_listener, 16);
    socklen_t length = sizeof(address);
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    // Started last, because the thread uses the listener at once. Clients may connect as soon as
    // the constructor returns: the backlog holds them until accept runs.
    m_thread = std::thread([this] {
        for (;;) {
            const int connection = accept(m_listener, nullptr, nullptr);
            if (connection < 0)
                return;
            // Only the accept thread adds to this vector, and the destructor reads it after
            // joining that thread, so it needs no lock.
            m_echoes.emplace_back([this, connection] {
                if (m_greeting && !m_greeting(connection)) {
                    close(connection);
                    return;
                }
                char buffer[65536];
                for (ssize_t n; (n = read(connection, buffer, sizeof(buffer))) > 0;) {
                    if (!WriteAll(connection, std::string(buffer, static_cast<std::size_t>(n))))
                        break;
                }
                close(connection);
            });
        }
    });
}

EchoServer::~EchoServer()
{
    // The shutdown makes the blocked accept fail, which ends the accept thread; without it the
    // join could wait forever. An echo thread ends when its connection ends, so clients must be
    // closed before the server is destroyed.
    shutdown(m_listener, SHUT_RDWR);
    close(m_listener);
    m_thread.join();
    for (std::thread& echo : m_echoes)
        echo.join();
}

namespace {

std::string XmlAttribute(const std::string& text)
{
    std::string escaped;
    // Going character by character keeps an inserted entity from being escaped again: a=1&b=2
    // becomes a=1&amp;b=2.
    for (char c : text)
        escaped += c == '&' ? std::string("&amp;") : c == '"' ? std::string("&quot;") : std::string(1, c);
    return escaped;
}

} // namespace

// The tail fills the last four digits of the UUIDs, so it must be four hexadecimal characters. The
// digits before it end in 4B for the rule, 4C for its input and 4D for destinations, which keeps
// the three kinds apart.
std::string Rule(const std::string& uuidTail, bool isEnabled, const std::string& input,
                 const std::vector<std::string>& destinations)
{
    std::string xml = "<TunnelRule Name=\"Forward " + uuidTail + "\" IsEnabled=\"" + (isEnabled ? "true" : "false") +
                      "\" ErrorsTreatment=\"error\" Uuid=\"8D4C2B1A-6E5F-4A3B-9C8D-7E6F5A4B" + uuidTail +
                      "\"><FilterSet/><InputSet><Endpoint Uuid=\"8D4C2B1A-6E5F-4A3B-9C8D-7E6F5A4C" + uuidTail +
                      "\"><CombinedAddress ResourceIdentifier=\"" + XmlAttribute(input) +
                      "\" IsAcceptor=\"true\"/></Endpoint></InputSet><DestinationSet>";
    // The destination's index replaces the last digit of the tail: tail 0001 gives 0000 for the
    // first and 0001 for the second. An index up to 9 keeps the UUID at its proper length.
    for (std::size_t i = 0; i < destinations.size(); ++i)
        xml += "<Endpoint Uuid=\"8D4C2B1A-6E5F-4A3B-9C8D-7E6F5A4D" + uuidTail.substr(0, 3) + std::to_string(i) +
               "\"><CombinedAddress ResourceIdentifier=\"" + XmlAttribute(destinations[i]) + "\"/></Endpoint>";
    return xml + "</DestinationSet></TunnelRule>";
}

bool WaitForText(const std::string& file, const std::string& text, int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The file is read afresh each round, and one that does not exist yet reads as empty, so
    // waiting may begin before the file is made. The check runs at least once, even with zero
    // seconds.
    do {
        std::ifstream in(file);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (content.find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

} // namespace KorvaneTest
