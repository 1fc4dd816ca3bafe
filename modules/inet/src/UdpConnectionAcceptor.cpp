/*
 * Turns datagrams arriving on one bound UDP socket into connections, told apart by the sender's
 * address and port. TryToAttach peeks at the waiting datagram and, when its sender already has a
 * connection, hands the datagram to it; a false result leaves the datagram queued for Accept,
 * which reads it and makes the connection that starts with it. The socket and the table of senders
 * sit in a UdpSenders object shared with the connections, so both outlive the acceptor while a
 * connection still holds them.
 */
#include <Korvane/Mods/Inet/UdpConnectionAcceptor.h>

#include "DatagramReceive.h"
#include "IncomingUdpConnection.h"
#include "UdpSenders.h"
#include <Korvane/Mods/Common/SystemErrorText.h>

#include <Korvane/Exceptions.h>
#include <Korvane/Mods/Inet/InetEndpointAddress.h>
#include <Korvane/Mods/Inet/UdpEndpointAddress.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace Korvane {
namespace Mods {
namespace Inet {

class UdpConnectionAcceptor<0>::Implementation
{
public:
    explicit Implementation(const ACE_INET_Addr& address) : senders(std::make_shared<UdpSenders>(address)) {}

    const std::shared_ptr<UdpSenders> senders;
};

UdpConnectionAcceptor<0>::UdpConnectionAcceptor(const InetEndpointAddress& address, const RuleEndpoint& ruleEndpoint,
                                                SharedPtr<const EndpointAddress> ruleEndpointAddress)
    : Acceptor(ruleEndpoint, ruleEndpointAddress), m_implementation(new Implementation(address.GetAceInetAddr()))
{
}

UdpConnectionAcceptor<0>::~UdpConnectionAcceptor()
{
    delete m_implementation;
}

UniquePtr<Connection> UdpConnectionAcceptor<0>::Accept()
{
    UdpSenders& senders = *m_implementation->senders;
    std::vector<char> datagram;
    ACE_INET_Addr sender;
    if (!ReadFromIncomingStream(senders.GetSocket(), datagram, sender))
        throw ConnectionOpeningException(L"An existing connection was forcibly closed by the remote host");
    std::unique_ptr<IncomingUdpConnection> connection(new IncomingUdpConnection(
        sender, GetRuleEndpoint(), GetRuleEndpointAddress(), m_implementation->senders, std::move(datagram)));
    {
        // The inner scope frees the mutex before the connection could be destroyed by an exception
        // from Add; UdpSenders::Remove takes this same mutex.
        std::lock_guard<std::mutex> lock(senders.GetMutex());
        senders.Add(UdpSenders::SenderOf(sender), *connection);
    }
    return UniquePtr<Connection>(connection.release());
}

bool UdpConnectionAcceptor<0>::TryToAttach()
{
    UdpSenders& senders = *m_implementation->senders;
    std::size_t size = 0;
    ACE_INET_Addr sender;
    // True means there is nothing to accept, so a wake-up without a datagram ends here.
    if (PeekDatagram(senders.GetSocket(), size, sender) != WaitingDatagram::PRESENT)
        return true;
    std::vector<char> datagram;
    // An empty datagram carries nothing for a tunnel and opens none: taken off, so it cannot signal again.
    if (size == 0) {
        ReadFromIncomingStream(senders.GetSocket(), datagram, sender);
        return true;
    }
    // Held while the datagram is handed on: the connection cannot be destroyed meanwhile.
    std::lock_guard<std::mutex> lock(senders.GetMutex());
    IncomingUdpConnection* connection = senders.Find(UdpSenders::SenderOf(sender));
    // The datagram was only peeked at, so it is still in the socket for Accept to read.
    if (connection == nullptr)
        return false;
    if (ReadFromIncomingStream(senders.GetSocket(), datagram, sender))
        connection->Receive(std::move(datagram));
    return true;
}

UniquePtr<EndpointAddress> UdpConnectionAcceptor<0>::GetLocalAddress()
{
    // The address is asked from the socket, not taken from the rule: for a requested port 0 it
    // holds the port the system chose.
    ACE_INET_Addr address;
    if (m_implementation->senders->GetSocket().get_local_addr(address) == -1)
        throw SystemException(
            Common::FormatSystemError(L"Failed to get listening UDP socket address: %1% (%2%)", errno).c_str());
    return UniquePtr<EndpointAddress>(new UdpEndpointAddress(address));
}

IoHandleInfo UdpConnectionAcceptor<0>::GetIoHandle()
{
    return IoHandleInfo{m_implementation->senders->GetSocket().get_handle(), IoHandleInfo::TYPE_SOCKET};
}

} // namespace Inet
} // namespace Mods
} // namespace Korvane
