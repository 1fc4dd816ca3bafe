/*
 * Gives tests a loopback UDP peer and helpers that read datagrams with a time-out. Every read
 * first waits in IsReadable, so a missing datagram ends in false instead of a blocked test.
 * LoopbackUdpSocket remembers the port of the last sender it heard, and Reply sends there.
 */
#include "UdpTestSupport.h"

#include "LoopbackSockets.h"

#include <Korvane/Mods/Inet/UdpEndpointAddress.h>

#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace KorvaneTest {

using namespace Korvane;

RuleEndpoint UdpRuleEndpoint(const std::wstring& identifier, bool isAcceptor)
{
    return RuleEndpoint(UniquePtr<EndpointAddress>(
                            new Mods::Inet::UdpEndpointAddress(BasicString<wchar_t>(identifier.c_str()), nullptr)),
                        isAcceptor);
}

LoopbackUdpSocket::LoopbackUdpSocket() : m_handle(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
{
    sockaddr_in address = LoopbackAddress(0);
    socklen_t length = sizeof(address);
    // Binding to port 0 makes the system pick one; getsockname then overwrites address with the
    // port actually given, in network byte order.
    if (::bind(m_handle, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(m_handle, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("bind");
    m_port = ntohs(address.sin_port);
}

LoopbackUdpSocket::~LoopbackUdpSocket()
{
    ::close(m_handle);
}

void LoopbackUdpSocket::SendTo(uint16_t port, const std::string& datagram) const
{
    const sockaddr_in address = LoopbackAddress(port);
    if (::sendto(m_handle, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&address),
                 sizeof(address)) != static_cast<ssize_t>(datagram.size()))
        throw std::runtime_error("sendto");
}

void LoopbackUdpSocket::Reply(const std::string& datagram) const
{
    // m_lastSender is 0 until a Receive has succeeded, so a Reply needs one before it.
    SendTo(m_lastSender, datagram);
}

bool LoopbackUdpSocket::Receive(std::string& datagram, int timeoutMilliseconds)
{
    if (!IsReadable(m_handle, timeoutMilliseconds))
        return false;
    // Larger than the 65507 bytes a UDP datagram over IPv4 can carry, so nothing is cut; the
    // string shrinks to the received size below.
    datagram.resize(65536);
    sockaddr_in sender{};
    socklen_t length = sizeof(sender);
    const ssize_t size =
        ::recvfrom(m_handle, &datagram[0], datagram.size(), 0, reinterpret_cast<sockaddr*>(&sender), &length);
    // Only a negative size is a failure. Zero is an empty datagram, which returns true with an
    // empty string.
    if (size < 0)
        return false;
    datagram.resize(static_cast<std::size_t>(size));
    m_lastSender = ntohs(sender.sin_port);
    return true;
}

bool ReceiveDatagram(int handle, std::string& datagram, int timeoutMilliseconds)
{
    if (!IsReadable(handle, timeoutMilliseconds))
        return false;
    datagram.resize(65536);
    const ssize_t size = ::recv(handle, &datagram[0], datagram.size(), 0);
    if (size < 0)
        return false;
    datagram.resize(static_cast<std::size_t>(size));
    return true;
}

bool IsReadable(int handle, int timeoutMilliseconds)
{
    pollfd event{handle, POLLIN, 0};
    // A hang-up or error on the descriptor also makes poll return 1, so the read that follows has
    // to check its own result. Time-outs (0) and poll failures (-1) both count as not readable.
    return ::poll(&event, 1, timeoutMilliseconds) == 1;
}

} // namespace KorvaneTest
