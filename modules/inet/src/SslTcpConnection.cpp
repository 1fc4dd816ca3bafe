/*
 * Runs an SSL/TLS session inside a TCP connection while the engine does the socket I/O. Setup
 * takes the first handshake step; blocks arriving in ReadRemote then feed the handshake until it
 * ends, after which the base set-up runs and the plain data held back by Write goes out. From then
 * on ReadRemote decrypts and Write encrypts a block in place before the base class handles it.
 * Records that OpenSSL produces on its own collect in the stream's outgoing buffer, which
 * SendOutgoing has to empty after a handshake step or a decryption.
 */
#include "SslTcpConnection.h"

#include <Korvane/Log.h>

#include <openssl/ssl.h>

#include <boost/format.hpp>

#include <string>
#include <utility>

namespace Korvane {
namespace Mods {
namespace Inet {

namespace {

// The cause fills %1% and the instance number %2%, wherever the text places them.
std::wstring Format(const wchar_t* format, const std::wstring& cause, uint64_t instance)
{
    return (boost::wformat(format) % cause % instance).str();
}

} // namespace

SslTcpConnection::SslTcpConnection(SslSide side, OwnedStream<ACE_SOCK_Stream> socket, ACE_SSL_Context& context,
                                   const RuleEndpoint& ruleEndpoint,
                                   SharedPtr<const EndpointAddress> ruleEndpointAddress)
    : TcpConnection<SslSockStream>(ruleEndpoint, ruleEndpointAddress, OwnedStream<SslSockStream>(new SslSockStream(context))),
      m_side(side),
      m_socket(std::move(socket))
{
}

void SslTcpConnection::Setup()
{
    SslSockStream& stream = GetStream();
    try {
        // Has to come before the first handshake step, whose records would otherwise not land in
        // the outgoing buffer read below.
        stream.SwitchToOwnBio();
        if (m_side == SslSide::SERVER)
            stream.StartServerHandshake();
        else
            stream.StartClientHandshake();
    } catch (const LocalException& failure) {
        CancelSetup(Format(L"Failed to create secure (SSL/TLS) connection for %2%: %1%", failure.GetWhat(),
                           GetInstanceId())
                        .c_str());
        return;
    }
    if (!stream.GetOutgoing().empty()) {
        SendOutgoing();
        StartReadRemote();
    } else if (stream.IsHandshakeFinished()) {
        TcpConnection<SslSockStream>::Setup();
    } else if (m_side == SslSide::SERVER) {
        // The server speaks only after the client's first message.
        StartReadRemote();
    } else {
        CancelSetup((boost::wformat(L"Failed to create secure (SSL/TLS) connection for %1%: unknown error") %
                     GetInstanceId())
                        .str()
                        .c_str());
    }
}

void SslTcpConnection::ReadRemote(MessageBlock& block)
{
    SslSockStream& stream = GetStream();
    // An empty block skips both the handshake and the decryption and reaches the base class as it
    // is. When the handshake ends inside this block, control falls through and the bytes left
    // after it are decrypted as the first data.
    if (!stream.IsHandshakeFinished() && block.GetUnreadDataSize() != 0 && !ContinueHandshake(block))
        return;
    if (stream.IsUsingOwnBio() && block.GetUnreadDataSize() != 0) {
        stream.Decrypt(block);
        // Post-handshake messages (session tickets, key updates) may want an answer.
        SendOutgoing();
    }
    TcpConnection<SslSockStream>::ReadRemote(block);
}

DataTransferCommand SslTcpConnection::Write(MessageBlock& block)
{
    if (block.GetUnreadDataSize() == 0)
        return TcpConnection<SslSockStream>::Write(block);
    SslSockStream& stream = GetStream();
    // The other end's first data can come with the last flight of its own handshake, before this one has
    // ended: sent now it would break the handshake, or go out in clear ahead of it.
    if (!stream.IsHandshakeFinished()) {
        // Appending keeps the blocks in the order they were written; ContinueHandshake later sends
        // them as one piece.
        m_early.append(block.GetData(), block.GetUnreadDataSize());
        return DATA_TRANSFER_COMMAND_SEND;
    }
    stream.Encrypt(block);
    return TcpConnection<SslSockStream>::Write(block);
}

X509* SslTcpConnection::PeerCertificate() const
{
    // The get1 call adds a reference, so the caller owns a non-null result and must release it
    // with X509_free.
    return SSL_get1_peer_certificate(GetStream().ssl());
}

void SslTcpConnection::SendOutgoing()
{
    SslSockStream& stream = GetStream();
    if (stream.GetOutgoing().empty())
        return;
    WriteDirectly(stream.GetOutgoing().data(), static_cast<unsigned>(stream.GetOutgoing().size()));
    // Without this the next call would send the same records again.
    stream.ClearOutgoing();
}

// False while the handshake goes on or after it failed; the block then holds nothing for the tunnel.
bool SslTcpConnection::ContinueHandshake(MessageBlock& block)
{
    SslSockStream& stream = GetStream();
    try {
        if (m_side == SslSide::SERVER)
            stream.ContinueServerHandshake(block);
        else
            stream.ContinueClientHandshake(block);
    } catch (const LocalException& failure) {
        StopReadRemote();
        CancelSetup(Format(L"Failed to create SSL/TLS connection for %2%: %1%", failure.GetWhat(), GetInstanceId())
                        .c_str());
        return false;
    }
    // Comes before the finished check because the step that ends the handshake can leave a last
    // message the peer still waits for.
    SendOutgoing();
    if (!stream.IsHandshakeFinished())
        return false;
    AppendDebugFormatted(GetLog(), "SSL/TLS connection for %1% created.", GetInstanceId());
    StopReadRemote();
    TcpConnection<SslSockStream>::Setup();
    if (!m_early.empty()) {
        const std::string early = std::move(m_early);
        // A moved-from string has an unspecified value, so it is emptied explicitly.
        m_early.clear();
        SendToRemote(early.data(), static_cast<unsigned>(early.size()));
    }
    return true;
}

} // namespace Inet
} // namespace Mods
} // namespace Korvane
