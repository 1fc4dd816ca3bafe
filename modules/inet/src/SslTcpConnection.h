#pragma once

#include "SslContextBuilder.h"
#include "SslSockStream.h"
#include "TcpConnection.h"

#include <ace/SOCK_Stream.h>

#include <string>

namespace Korvane {
namespace Mods {
namespace Inet {

// A connection that runs SSL/TLS over its own socket on the engine's data path: the handshake is its
// asynchronous set-up, then blocks are decrypted as they are read and encrypted before they are written.
class SslTcpConnection : public TcpConnection<SslSockStream>
{
public:
    SslTcpConnection(SslSide side, OwnedStream<ACE_SOCK_Stream> socket, ACE_SSL_Context& context,
                     const RuleEndpoint& ruleEndpoint, SharedPtr<const EndpointAddress> ruleEndpointAddress);

protected:
    void Setup() override;
    void ReadRemote(MessageBlock& block) override;
    DataTransferCommand Write(MessageBlock& block) override;
    const ACE_SOCK& GetIoStream() const override { return *m_socket; }

    // The certificate the peer presented, or null.
    X509* PeerCertificate() const;

private:
    void SendOutgoing();
    bool ContinueHandshake(MessageBlock& block);

    SslSide m_side;
    OwnedStream<ACE_SOCK_Stream> m_socket;
    // Plain data written before the handshake ended.
    std::string m_early;
};

} // namespace Inet
} // namespace Mods
} // namespace Korvane
