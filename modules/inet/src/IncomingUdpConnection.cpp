#include "IncomingUdpConnection.h"

#include "UdpSenders.h"

#include <Korvane/Error.h>
#include <Korvane/Log.h>
#include <Korvane/MessageBlock.h>
#include <Korvane/String.h>

#include <cerrno>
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
      m_firstDatagram(std::move(firstDatagram))
{
    ResetIdleTimeout(IDLE_TIMEOUT);
}

IncomingUdpConnection::~IncomingUdpConnection()
{
    m_senders->Remove(UdpSenders::SenderOf(m_sender), *this);
}

UniquePtr<EndpointAddress> IncomingUdpConnection::GetRemoteAddress()
{
    return UniquePtr<EndpointAddress>(new UdpEndpointAddress(BasicString<wchar_t>(L"*:*"), nullptr));
}

IoHandleInfo IncomingUdpConnection::GetIoHandle()
{
    return IoHandleInfo{ACE_INVALID_HANDLE, IoHandleInfo::TYPE_SOCKET};
}

void IncomingUdpConnection::Setup()
{
    StartReadRemote();
    SendToTunnel(m_firstDatagram.data(), static_cast<unsigned>(m_firstDatagram.size()));
    StopReadRemote();
    Connection::Setup();
    std::vector<char>().swap(m_firstDatagram);
}

DataTransferCommand IncomingUdpConnection::Write(MessageBlock& block)
{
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
