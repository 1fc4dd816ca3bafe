#pragma once

#include <cstdint>
#include <string>

namespace KorvaneTest {
namespace Http {

// A listening socket on 127.0.0.1 with a port the system chose; closed when destroyed.
class Listener
{
public:
    Listener();
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    uint16_t Port() const { return m_port; }
    // The next client, or -1 once Close was called.
    int Accept();
    // Wakes a waiting Accept for good.
    void Close();

private:
    int m_handle;
    uint16_t m_port;
};

// A loopback port that refuses connections for the rest of the program: bound, never listening, so
// that nothing else can take it meanwhile.
uint16_t RefusingLoopbackPort();
// A client of 127.0.0.1:port, or -1.
int ConnectLoopback(uint16_t port);
bool SendAll(int handle, const std::string& data);
// Reads up to and with the empty line that ends a request's or an answer's head; empty on a closed or
// failed connection. Bytes read past it are appended to rest.
std::string ReadHead(int handle, std::string& rest);
// Copies bytes both ways until either side ends.
void Relay(int first, int second);

} // namespace Http
} // namespace KorvaneTest
