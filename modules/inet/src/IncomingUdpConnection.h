#pragma once

#include "InetConnection.h"

#include <Korvane/Mods/Inet/UdpEndpointAddress.h>

#include <ace/INET_Addr.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace Korvane {
namespace Mods {
namespace Inet {

class UdpSenders;

// The pseudo-connection of one sender at a UDP input. It has no handle of its own: the acceptor hands it
// the sender's datagrams, and replies go out through the acceptor's socket to that sender only.
class IncomingUdpConnection : public InetConnection<UdpEndpointAddress>
{
public:
    // Seconds without a datagram from the sender before the connection closes; replies do not count.
    static const unsigned IDLE_TIMEOUT = 60;
    // Bytes of datagrams that may wait for the set-up; more are dropped, as a full socket buffer would.
    static const std::size_t WAITING_LIMIT = 256 * 1024;

    IncomingUdpConnection(const ACE_INET_Addr& sender, const RuleEndpoint& ruleEndpoint,
                          SharedPtr<const EndpointAddress> ruleEndpointAddress, std::shared_ptr<UdpSenders> senders,
                          std::vector<char> firstDatagram);
    ~IncomingUdpConnection() override;

    // Any host and any port: the design's word for a UDP input's far end.
    UniquePtr<EndpointAddress> GetRemoteAddress() override;
    IoHandleInfo GetIoHandle() override;

    // A later datagram of the sender, with the senders' mutex held. One that comes before the set-up
    // waits for it: the sender does not know its tunnel is still being opened.
    void Receive(std::vector<char> datagram);

protected:
    // Passes the datagrams that came before on, the one that made the connection first, and completes.
    void Setup() override;
    // One reply datagram, sent at once; a failed send is only logged, the tunnel goes on.
    DataTransferCommand Write(MessageBlock& block) override;
    const ACE_SOCK& GetIoStream() const override;

private:
    bool OnIdleTimeout() override;

    const ACE_INET_Addr m_sender;
    const std::shared_ptr<UdpSenders> m_senders;
    // Guarded by the senders' mutex.
    std::vector<std::vector<char>> m_waitingDatagrams;
    std::size_t m_waitingSize;
    bool m_isSetUp;
};

} // namespace Inet
} // namespace Mods
} // namespace Korvane
