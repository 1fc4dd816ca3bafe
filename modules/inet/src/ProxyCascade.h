#pragma once

#include <Korvane/Mods/Inet/Proxy.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace Korvane {
namespace Mods {
namespace Inet {

class TcpEndpointAddress;

// The CONNECT exchange with each proxy of an address's cascade in turn, independent of the socket it runs
// on. Proxy answers are outside input: what is kept of them is bounded.
class ProxyCascade
{
public:
    enum Step
    {
        // The current proxy's answer is not complete yet.
        WAITING_FOR_ANSWER,
        // The proxy opened its tunnel; the next request is due.
        NEXT_PROXY,
        // The last proxy opened the tunnel to the destination.
        COMPLETED
    };

    // An answer whose headers have not ended within this many bytes is refused.
    static const std::size_t ANSWER_LIMIT = 64 * 1024;

    // The address must have a cascade and outlive this object.
    ProxyCascade(const TcpEndpointAddress& address, uint64_t connectionId);

    // The request for the current proxy.
    std::string CreateRequest() const;
    // Adds bytes read from the socket.
    void Append(const char* data, std::size_t size);
    // Checks a complete answer of the current proxy and moves on to the next one. Bytes behind the answer
    // stay for the next hop: after the last one, TakeRest gives them to the destination's stream.
    // Throws ProxyWorkingException.
    Step Advance();
    std::string TakeRest();

private:
    const TcpEndpointAddress& m_address;
    const uint64_t m_connectionId;
    ProxyList::const_iterator m_current;
    std::string m_answer;
};

} // namespace Inet
} // namespace Mods
} // namespace Korvane
