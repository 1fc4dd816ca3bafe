#pragma once

#include <cstdint>

#include <netinet/in.h>

namespace KorvaneTest {

// 127.0.0.1:port.
sockaddr_in LoopbackAddress(uint16_t port);

// A plain listening socket on 127.0.0.1 with a port the system chose.
class LoopbackListener
{
public:
    explicit LoopbackListener(int backlog = 16);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    uint16_t Port() const { return m_port; }
    int Handle() const { return m_handle; }
    // Blocks until a client is there; the caller closes the returned descriptor.
    int Accept();

private:
    int m_handle;
    uint16_t m_port;
};

// A blocking client socket connected to 127.0.0.1:port; the caller closes it.
int ConnectToLoopback(uint16_t port);
// The same from the loopback IP `source` (another host, as far as the peer can tell) to `destination`.
int ConnectFrom(const char* source, const char* destination, uint16_t port);
// A port on 127.0.0.1 that nothing listens on.
uint16_t UnusedLoopbackPort();
// The port of a descriptor's local or remote end.
uint16_t LocalPort(int handle);
uint16_t RemotePort(int handle);

} // namespace KorvaneTest
