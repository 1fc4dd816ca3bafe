#pragma once

#include <Korvane/Endpoint.h>

#include <cstdint>
#include <string>

namespace KorvaneTest {

// A rule endpoint for a "udp" identifier (without "udp://").
Korvane::RuleEndpoint UdpRuleEndpoint(const std::wstring& identifier, bool isAcceptor);

// An unconnected datagram socket on 127.0.0.1 with a port the system chose.
class LoopbackUdpSocket
{
public:
    LoopbackUdpSocket();
    ~LoopbackUdpSocket();
    LoopbackUdpSocket(const LoopbackUdpSocket&) = delete;
    LoopbackUdpSocket& operator=(const LoopbackUdpSocket&) = delete;

    uint16_t Port() const { return m_port; }
    void SendTo(uint16_t port, const std::string& datagram) const;
    // Replies to the sender of the last datagram received.
    void Reply(const std::string& datagram) const;
    // The next datagram, waiting up to the time-out; false when none came.
    bool Receive(std::string& datagram, int timeoutMilliseconds = 10000);

private:
    int m_handle;
    uint16_t m_port;
    uint16_t m_lastSender = 0;
};

// One datagram read from a blocking descriptor, waiting up to the time-out; false when none came.
bool ReceiveDatagram(int handle, std::string& datagram, int timeoutMilliseconds = 10000);
// Whether the descriptor becomes readable within the time-out.
bool IsReadable(int handle, int timeoutMilliseconds);

} // namespace KorvaneTest
