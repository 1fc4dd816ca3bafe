#pragma once

#include "InetConnection.h"
#include "OwnedStream.h"

#include <Korvane/Mods/Inet/UdpEndpointAddress.h>

#include <ace/SOCK_CODgram.h>

namespace Korvane {
namespace Mods {
namespace Inet {

// A UDP destination: a datagram socket connected to the address, read and written by the engine one
// datagram per block.
class OutcomingUdpConnection : public InetConnection<UdpEndpointAddress>
{
public:
    // Throws ConnectionOpeningException "Failed to open UDP endpoint: %1% (%2%)".
    OutcomingUdpConnection(const RuleEndpoint& ruleEndpoint, SharedPtr<const EndpointAddress> ruleEndpointAddress,
                           const UdpEndpointAddress& address);

    // A copy of the address the connection was made for, once the socket has a peer.
    UniquePtr<EndpointAddress> GetRemoteAddress() override;

protected:
    const ACE_SOCK& GetIoStream() const override { return *m_socket; }

private:
    OwnedStream<ACE_SOCK_CODgram> m_socket;
};

} // namespace Inet
} // namespace Mods
} // namespace Korvane
