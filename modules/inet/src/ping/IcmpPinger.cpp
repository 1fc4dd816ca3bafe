/*
 * Pings IPv4 hosts with ICMP echo requests over a raw or a datagram socket. OpenIcmpPinger picks
 * the socket and hands it to an IcmpPinger, which closes it on destruction. Ping sends one request
 * and reads packets until IsOurAnswer accepts one or the time is up; a sequence number raised for
 * each request keeps late answers to earlier ones apart. Socket and counter are used without a
 * lock, so calls on one pinger must not overlap.
 */
#include "ping/IcmpPinger.h"

#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Korvane {
namespace Mods {
namespace Inet {

Pinger::~Pinger()
{
}

namespace {

const std::chrono::seconds kAnswerTimeout(10);

// Inverts the ones' complement sum of big-endian 16-bit words; an odd last byte is padded with
// zero. The words 0x0800, 0x1234 and 0x0001 add up to 0x1A35, which gives 0xE5CA.
uint16_t Checksum(const unsigned char* data, std::size_t length)
{
    uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < length; i += 2)
        sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
    if (length % 2 != 0)
        sum += static_cast<uint32_t>(data[length - 1] << 8);
    // Adding the carry can produce another one, hence the loop: 0x1FFFF becomes 0x10000 and then
    // 0x0001.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

class IcmpPinger : public Pinger
{
public:
    IcmpPinger(int socket, bool isRaw) : m_socket(socket), m_isRaw(isRaw), m_identifier(getpid() & 0xFFFF) {}
    ~IcmpPinger() override { close(m_socket); }

    PingOutcome Ping(const sockaddr_in& address) override
    {
        const uint16_t sequence = ++m_sequence;
        // An 8-byte ICMP header and 8 zero bytes of payload. The checksum field must be zero while
        // the sum is taken.
        unsigned char request[16] = {ICMP_ECHO, 0, 0, 0, static_cast<unsigned char>(m_identifier >> 8),
                                     static_cast<unsigned char>(m_identifier), static_cast<unsigned char>(sequence >> 8),
                                     static_cast<unsigned char>(sequence)};
        const uint16_t checksum = Checksum(request, sizeof(request));
        request[2] = static_cast<unsigned char>(checksum >> 8);
        request[3] = static_cast<unsigned char>(checksum);

        const auto start = std::chrono::steady_clock::now();
        if (sendto(m_socket, request, sizeof(request), 0, reinterpret_cast<const sockaddr*>(&address),
                   sizeof(address)) < 0)
            return PingOutcome{PingOutcome::FAILED, 0, errno};
        // Fixed once, so that foreign packets and interrupted waits cannot prolong the ping.
        const auto deadline = start + kAnswerTimeout;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return PingOutcome{PingOutcome::TIMED_OUT, 0, ETIMEDOUT};
            pollfd wait{m_socket, POLLIN, 0};
            const int ready = poll(&wait, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno != EINTR)
                return PingOutcome{PingOutcome::FAILED, 0, errno};
            if (ready <= 0)
                continue;
            if (IsOurAnswer(address, sequence)) {
                const auto elapsed = std::chrono::steady_clock::now() - start;
                return PingOutcome{PingOutcome::ANSWERED,
                                   static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()),
                                   0};
            }
        }
    }

private:
    // Raw sockets see every ICMP packet of the host behind an IP header; datagram sockets see only
    // this socket's answers, whose identifier the kernel chose.
    bool IsOurAnswer(const sockaddr_in& address, uint16_t sequence)
    {
        // Each call takes one packet off the socket; a rejected one is dropped and Ping waits on.
        unsigned char answer[1500];
        sockaddr_in from{};
        socklen_t fromLength = sizeof(from);
        const ssize_t length =
            recvfrom(m_socket, answer, sizeof(answer), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (length <= 0 || from.sin_addr.s_addr != address.sin_addr.s_addr)
            return false;
        std::size_t offset = 0;
        if (m_isRaw) {
            // The low four bits hold the IP header length in 32-bit words: 0x45 means 5 * 4 = 20
            // bytes, so 28 are needed with the ICMP header.
            offset = static_cast<std::size_t>(answer[0] & 0x0F) * 4;
            if (static_cast<std::size_t>(length) < offset + 8)
                return false;
        } else if (length < 8) {
            return false;
        }
        const unsigned char* icmp = answer + offset;
        const uint16_t answerIdentifier = static_cast<uint16_t>(icmp[4] << 8 | icmp[5]);
        const uint16_t answerSequence = static_cast<uint16_t>(icmp[6] << 8 | icmp[7]);
        // The type check also drops the request itself, which a raw socket receives when the host
        // pings its own address.
        return icmp[0] == ICMP_ECHOREPLY && answerSequence == sequence && (!m_isRaw || answerIdentifier == m_identifier);
    }

    int m_socket;
    bool m_isRaw;
    uint16_t m_identifier;
    uint16_t m_sequence = 0;
};

} // namespace

std::unique_ptr<Pinger> OpenIcmpPinger()
{
    // A raw socket needs privileges; Linux can allow the datagram kind without them. When neither
    // opens, the result is null and the caller has to check for it.
    int socket = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (socket >= 0)
        return std::unique_ptr<Pinger>(new IcmpPinger(socket, true));
    socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (socket >= 0)
        return std::unique_ptr<Pinger>(new IcmpPinger(socket, false));
    return std::unique_ptr<Pinger>();
}

} // namespace Inet
} // namespace Mods
} // namespace Korvane
