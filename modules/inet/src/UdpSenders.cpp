/*
 * Opens the UDP socket that an acceptor shares with its connections and records which connection
 * serves which sender. Find and Add expect the caller to hold the mutex, while Remove locks it
 * itself and so must not be called with it held. The table owns nothing.
 */
#include "UdpSenders.h"

#include <Korvane/Mods/Common/SystemErrorText.h>

#include <Korvane/Exceptions.h>

#include <cerrno>

namespace Korvane {
namespace Mods {
namespace Inet {

namespace {

[[noreturn]] void ThrowOpenFailure(int code)
{
    throw ConnectionOpeningException(Common::FormatSystemError(L"Failed to open UDP listener: %1% (%2%)", code).c_str());
}

} // namespace

UdpSenders::UdpSenders(const ACE_INET_Addr& address)
{
    // Only the two together are refused: a wildcard host with a set port, or a given host with
    // port 0, goes on.
    if (address.is_any() && address.get_port_number() == 0)
        throw ConnectionOpeningException(
            L"Failed to open UDP listener: The requested address is not valid in its context");
    if (m_socket.open(address, PF_INET, 0, 0) == -1)
        ThrowOpenFailure(errno);
    // The reactor thread serves every rule: a readiness without a datagram (a bad checksum) must not stall it.
    if (m_socket.enable(ACE_NONBLOCK) == -1) {
        // Saved first, because closing the socket may overwrite errno.
        const int code = errno;
        m_socket.close();
        ThrowOpenFailure(code);
    }
}

UdpSenders::~UdpSenders()
{
    m_socket.close();
}

UdpSenders::Sender UdpSenders::SenderOf(const ACE_INET_Addr& address)
{
    return Sender(address.get_ip_address(), address.get_port_number());
}

IncomingUdpConnection* UdpSenders::Find(const Sender& sender) const
{
    const auto found = m_connections.find(sender);
    return found == m_connections.end() ? nullptr : found->second;
}

void UdpSenders::Add(const Sender& sender, IncomingUdpConnection& connection)
{
    m_connections[sender] = &connection;
}

void UdpSenders::Remove(const Sender& sender, const IncomingUdpConnection& connection)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_connections.find(sender);
    // Add replaces an earlier entry of the same sender, so an old connection must not erase its
    // successor's.
    if (found != m_connections.end() && found->second == &connection)
        m_connections.erase(found);
}

} // namespace Inet
} // namespace Mods
} // namespace Korvane
