/*
 * Makes the datagrams of one UDP sender look like a connection of their own. Incoming data is
 * pushed in through Receive, which queues it until Setup has run and passes it to the tunnel from
 * then on. Replies leave through the socket held by the shared UdpSenders object, whose mutex also
 * guards the queue and the set-up flag.
 */
#include "IncomingUdpConnection.h"

#include "UdpSenders.h"

#include <Korvane/Error.h>
#include <Korvane/Log.h>
#include <Korvane/MessageBlock.h>
#include <Korvane/String.h>

#include <cerrno>
#include <mutex>
#include <utility>

namespace Korvane {
namespace Mods {
namespace Inet {

IncomingUdpConnection::IncomingUdpConnection(const ACE_INET_Addr& sender, const RuleEndpoint& ruleEndpoint,
                                             SharedPtr<const EndpointAddress> ruleEndpointAddress,
                                             std::shared_ptr<UdpSenders> senders, std::vector<char> firstDatagram)
    : InetConnection<UdpEndpointAddress>(ruleEndpoint, ruleEndpointAddress),
      m_sender(sender),
      m_senders(std::move(senders)),
      m_waitingSize(firstDatagram.size()),
      m_isSetUp(false)
{
    m_waitingDatagrams.push_back(std::move(firstDatagram));
    // The idle time starts with the first datagram, before the set-up has run.
    ResetIdleTimeout(IDLE_TIMEOUT);
}

IncomingUdpConnection::~IncomingUdpConnection()
{
    // Members are destroyed after this body, so the shared senders object still exists here.
    m_senders->Remove(UdpSenders::SenderOf(m_sender), *this);
}

UniquePtr<EndpointAddress> IncomingUdpConnection::GetRemoteAddress()
{
    return UniquePtr<EndpointAddress>(new UdpEndpointAddress(BasicString<wchar_t>(L"*:*"), nullptr));
}

IoHandleInfo IncomingUdpConnection::GetIoHandle()
{
    // The socket serves other senders too, so no handle is offered as this connection's own.
    return IoHandleInfo{ACE_INVALID_HANDLE, IoHandleInfo::TYPE_SOCKET};
}

void IncomingUdpConnection::Receive(std::vector<char> datagram)
{
    if (m_isSetUp) {
        SendToTunnel(datagram.data(), static_cast<unsigned>(datagram.size()));
    } else if (m_waitingSize + datagram.size() <= WAITING_LIMIT) {
        m_waitingSize += datagram.size();
        m_waitingDatagrams.push_back(std::move(datagram));
    }
}

void IncomingUdpConnection::Setup()
{
    {
        // Receive runs under the same mutex, so no new datagram can overtake the waiting ones
        // before the flag is set.
        std::lock_guard<std::mutex> lock(m_senders->GetMutex());
        StartReadRemote();
        for (const std::vector<char>& datagram : m_waitingDatagrams)
            SendToTunnel(datagram.data(), static_cast<unsigned>(datagram.size()));
        StopReadRemote();
        // Swapping with an empty vector gives the memory back, which clear() need not do.
        std::vector<std::vector<char>>().swap(m_waitingDatagrams);
        m_waitingSize = 0;
        m_isSetUp = true;
    }
    Connection::Setup();
}

DataTransferCommand IncomingUdpConnection::Write(MessageBlock& block)
{
    // The whole unread part of the block goes out as a single datagram.
    const std::size_t size = block.GetUnreadDataSize();
    const ssize_t sent = m_senders->GetSocket().send(block.GetData(), size, m_sender, 0);
    if (sent != static_cast<ssize_t>(size)) {
        // A short send leaves errno as it was: only a failed one names a system error.
        const int code = sent == -1 ? errno : EMSGSIZE;
        Singletons::LogPolicy& log = GetLog();
        if (log.IsDebugRegistrationOn()) {
            AppendDebugFormatted(log, "Failed to send UDP data to %3%: %1% (%2%)",
                                 ConvertString(Error(code).GetString()).GetCStr(), code,
                                 ConvertString(UdpEndpointAddress(m_sender).GetResourceIdentifier()).GetCStr());
        }
    }
    // The same answer after a failure, so a lost reply does not end the connection.
    return DATA_TRANSFER_COMMAND_SEND;
}

const ACE_SOCK& IncomingUdpConnection::GetIoStream() const
{
    return m_senders->GetSocket();
}

bool IncomingUdpConnection::OnIdleTimeout()
{
    return false;
}

} // namespace Inet
} // namespace Mods
} // namespace Korvane
