#pragma once

#include <ace/INET_Addr.h>
#include <ace/SOCK_Dgram.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

namespace Korvane {
namespace Mods {
namespace Inet {

class IncomingUdpConnection;

// What a UDP acceptor shares with its pseudo-connections: the bound socket (closed when the last of them
// lets go) and which connection serves which sender. Both sides lock only this one mutex, so their
// destructors cannot deadlock each other.
class UdpSenders
{
public:
    typedef std::pair<uint32_t, uint16_t> Sender;

    // Binds a non-blocking socket; throws ConnectionOpeningException.
    explicit UdpSenders(const ACE_INET_Addr& address);
    ~UdpSenders();
    UdpSenders(const UdpSenders&) = delete;
    UdpSenders& operator=(const UdpSenders&) = delete;

    static Sender SenderOf(const ACE_INET_Addr& address);

    const ACE_SOCK_Dgram& GetSocket() const { return m_socket; }

    // Guards the table, and keeps a connection found in it alive while the holder uses it.
    std::mutex& GetMutex() { return m_mutex; }
    // With the mutex held. Null when the sender has no connection.
    IncomingUdpConnection* Find(const Sender& sender) const;
    void Add(const Sender& sender, IncomingUdpConnection& connection);
    // Takes the lock itself; only the sender's own connection is removed.
    void Remove(const Sender& sender, const IncomingUdpConnection& connection);

private:
    ACE_SOCK_Dgram m_socket;
    std::mutex m_mutex;
    std::map<Sender, IncomingUdpConnection*> m_connections;
};

} // namespace Inet
} // namespace Mods
} // namespace Korvane
