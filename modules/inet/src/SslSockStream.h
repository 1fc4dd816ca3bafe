#pragma once

#include <Korvane/Exceptions.h>
#include <Korvane/MessageBlock.h>

#include <ace/SSL/SSL_SOCK_Stream.h>

#include <cstddef>
#include <vector>

class ACE_SSL_Context;

namespace Korvane {
namespace Mods {
namespace Inet {

// SSL/TLS over message blocks: OpenSSL reads the block being processed and writes into the outgoing
// buffer, which the connection sends and clears. The socket stays with the connection, so the engine does
// all socket I/O without blocking.
class SslSockStream : public ACE_SSL_SOCK_Stream
{
public:
    // A handshake step failed; the text comes from errno and the thread's OpenSSL error queue.
    class Exception : public LocalException
    {
    public:
        Exception();
        UniquePtr<LocalException> Clone() const override;
    };

    explicit SslSockStream(ACE_SSL_Context& context);

    // Throws SystemException.
    void SwitchToOwnBio();
    bool IsUsingOwnBio() const { return m_usesOwnBio; }
    bool IsHandshakeFinished() const;

    // One handshake step, without input or on a received block; the block keeps the bytes after the
    // handshake. Throw Exception.
    void StartClientHandshake();
    void StartServerHandshake();
    void ContinueClientHandshake(MessageBlock& block);
    void ContinueServerHandshake(MessageBlock& block);

    // Replace the block's content by the plain bytes or by the records; throw SystemException.
    void Decrypt(MessageBlock& block);
    void Encrypt(MessageBlock& block);

    const std::vector<char>& GetOutgoing() const { return m_outgoing; }
    void ClearOutgoing() { m_outgoing.clear(); }

private:
    friend struct SslSockStreamBio;

    int BioRead(char* buffer, int length);
    void BioWrite(const char* buffer, int length);
    void PrepareHandshake(bool server);
    void HandshakeStep(MessageBlock* block);

    MessageBlock* m_input = nullptr;
    std::size_t m_consumed = 0;
    std::vector<char> m_scratch;
    std::vector<char> m_plain;
    std::vector<char> m_outgoing;
    bool m_usesOwnBio = false;
};

} // namespace Inet
} // namespace Mods
} // namespace Korvane
