#pragma once

#include "LoopbackSockets.h"

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace KorvaneTest {

// A loopback TCP port nothing listens on right now.
int FreePort();
// Bound but never listening, held for the rest of the test program: connects are refused, and nothing
// else can take the port meanwhile.
int RefusingPort();
// A blocking client connected to 127.0.0.1:port, or -1.
int Connect(int port);

// Writes every byte; false when the connection failed first.
bool WriteAll(int handle, const std::string& data);
// Reads up to size bytes, fewer when the connection ends or its receive time-out passes first.
std::string ReadExactly(int handle, std::size_t size);

// Echoes every connection it accepts until destroyed. A greeting, when given, runs first on each
// connection; the echo follows only when it answers true.
class EchoServer
{
public:
    using Greeting = std::function<bool(int connection)>;

    explicit EchoServer(Greeting greeting = Greeting());
    ~EchoServer();
    EchoServer(const EchoServer&) = delete;
    EchoServer& operator=(const EchoServer&) = delete;

    int Port() const { return m_port; }

private:
    const Greeting m_greeting;
    int m_listener;
    int m_port = 0;
    std::thread m_thread;
    std::vector<std::thread> m_echoes;
};

// A tunnel rule from one input to destinations tried in turn.
std::string Rule(const std::string& uuidTail, bool isEnabled, const std::string& input,
                 const std::vector<std::string>& destinations);
// Whether the file holds the text within the time.
bool WaitForText(const std::string& file, const std::string& text, int seconds = 10);

} // namespace KorvaneTest
