/*
 * Runs SSL/TLS over message blocks instead of a socket handle. SwitchToOwnBio puts a custom BIO
 * under the SSL object, so that OpenSSL reads from the block in m_input and writes to m_outgoing.
 * It has to come first, then a Start method, then the matching Continue method for received blocks
 * until the handshake is finished; after that Decrypt and Encrypt replace a block's content in
 * place. m_input is set for a single call only, so calls on one stream must not overlap.
 */
#include "SslSockStream.h"

#include <Korvane/Crypto.h>
#include <Korvane/Error.h>
#include <Korvane/Log.h>
#include <Korvane/String.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <boost/format.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <string>

namespace Korvane {
namespace Mods {
namespace Inet {

namespace {

// "%1% (%2%)" from errno, else from the OpenSSL error queue (which it empties); empty when both are clear.
std::wstring DescribeSslFailure()
{
    // Taken first, since the calls below may change errno.
    const int code = errno;
    const Helpers::Crypto::OpenSslException queued;
    const std::vector<uint32_t>& codes = queued.GetCodes();
    if (code == 0 && codes.empty())
        return std::wstring();
    std::wstring text;
    if (code != 0) {
        if (!codes.empty())
            GetLog().AppendDebug(queued.what());
        text = Error(code).GetString().GetCStr();
    } else if (codes.size() == 1 && ERR_GET_REASON(codes.front()) == SSL_R_PEER_DID_NOT_RETURN_A_CERTIFICATE) {
        text = L"access denied, remote certificate does not presented";
    } else if (codes.size() == 1 && ERR_GET_REASON(codes.front()) == SSL_R_CERTIFICATE_VERIFY_FAILED) {
        text = L"access denied, remote certificate does not allowed";
    } else {
        text = ConvertString(queued.what()).GetCStr();
    }
    return (boost::wformat(L"%1% (%2%)") % text % code).str();
}

std::wstring HandshakeFailureText()
{
    const std::wstring text = DescribeSslFailure();
    return text.empty() ? L"protocol error" : text;
}

[[noreturn]] void ThrowDataFailure(const wchar_t* format)
{
    std::wstring cause = DescribeSslFailure();
    // Both sources were clear. The 0 stands where an errno value would, as in: Error at SSL data
    // sending: "protocol error (0)".
    if (cause.empty())
        cause = L"protocol error (0)";
    // The cause already has the "%1% (%2%)" form the texts end with.
    const std::wstring text = (boost::wformat(format) % cause).str();
    throw SystemException(text.c_str());
}

} // namespace

// OpenSSL's view of the stream: reads take the current block, writes append to the outgoing buffer.
struct SslSockStreamBio
{
    static SslSockStream* StreamOf(BIO* bio) { return static_cast<SslSockStream*>(BIO_get_data(bio)); }

    static int Read(BIO* bio, char* buffer, int length)
    {
        BIO_clear_retry_flags(bio);
        SslSockStream* stream = StreamOf(bio);
        if (stream == nullptr || buffer == nullptr || length <= 0)
            return -1;
        const int count = stream->BioRead(buffer, length);
        // The retry flag turns the -1 into SSL_ERROR_WANT_READ, which the callers take as a need
        // for another block; without it, used-up input would count as a failure.
        if (count < 0)
            BIO_set_retry_read(bio);
        return count;
    }

    static int Write(BIO* bio, const char* buffer, int length)
    {
        BIO_clear_retry_flags(bio);
        SslSockStream* stream = StreamOf(bio);
        if (stream == nullptr || buffer == nullptr || length <= 0)
            return -1;
        // No C++ exception may pass through OpenSSL's C frames. A failure becomes -1 without the
        // retry flag, so the SSL call fails.
        try {
            stream->BioWrite(buffer, length);
            return length;
        } catch (const std::exception& failure) {
            GetLog().AppendSystemError(failure.what());
        } catch (...) {
            GetLog().AppendError("Unknown error at SslSockStream::BioWrite.");
        }
        return -1;
    }

    static int Puts(BIO* bio, const char* text) { return Write(bio, text, static_cast<int>(std::strlen(text))); }

    static long Control(BIO* bio, int command, long number, void*)
    {
        switch (command) {
        case BIO_CTRL_GET_CLOSE:
            return BIO_get_shutdown(bio);
        case BIO_CTRL_SET_CLOSE:
            BIO_set_shutdown(bio, static_cast<int>(number));
            return 1;
        // Written bytes are already in m_outgoing, so a flush has nothing to do, but it must
        // report success or OpenSSL stops the handshake.
        case BIO_CTRL_FLUSH:
        case BIO_CTRL_DUP:
            return 1;
        default:
            return 0;
        }
    }

    static int Create(BIO* bio)
    {
        // OpenSSL refuses to read or write an uninitialised BIO, so it stays unusable until
        // SwitchToOwnBio has attached the stream.
        BIO_set_init(bio, 0);
        BIO_set_data(bio, nullptr);
        return 1;
    }

    static int Destroy(BIO* bio)
    {
        if (bio == nullptr)
            return 0;
        BIO_set_data(bio, nullptr);
        BIO_set_init(bio, 0);
        return 1;
    }

    static const BIO_METHOD* Method()
    {
        // One table serves all streams; the initialiser runs once even with concurrent first
        // calls. A failed allocation leaves null, which SwitchToOwnBio reports.
        static BIO_METHOD* const method = [] {
            BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "KorvaneModInetSslSockStream");
            if (made != nullptr) {
                BIO_meth_set_write(made, &Write);
                BIO_meth_set_read(made, &Read);
                BIO_meth_set_puts(made, &Puts);
                BIO_meth_set_ctrl(made, &Control);
                BIO_meth_set_create(made, &Create);
                BIO_meth_set_destroy(made, &Destroy);
            }
            return made;
        }();
        return method;
    }
};

// The text comes from errno and the error queue at construction, so the object must be created
// right after the failed SSL call.
SslSockStream::Exception::Exception() : LocalException(HandshakeFailureText().c_str())
{
}

UniquePtr<LocalException> SslSockStream::Exception::Clone() const
{
    return UniquePtr<LocalException>(new Exception(*this));
}

SslSockStream::SslSockStream(ACE_SSL_Context& context) : ACE_SSL_SOCK_Stream(&context)
{
}

void SslSockStream::SwitchToOwnBio()
{
    if (m_usesOwnBio)
        return;
    const BIO_METHOD* method = SslSockStreamBio::Method();
    BIO* bio = method != nullptr ? BIO_new(method) : nullptr;
    if (bio == nullptr)
        throw SystemException(L"Internal critical error: failed to allocate SSL BIO structure");
    BIO_set_shutdown(bio, 0);
    // The BIO keeps a raw pointer, so the stream must stay at this address while the BIO is in
    // use.
    BIO_set_data(bio, this);
    BIO_set_init(bio, 1);
    // The SSL object takes ownership. The same BIO for both directions counts as one reference, so
    // no extra one is taken.
    SSL_set_bio(ssl(), bio, bio);
    m_usesOwnBio = true;
}

bool SslSockStream::IsHandshakeFinished() const
{
    return SSL_is_init_finished(ssl()) == 1;
}

void SslSockStream::StartClientHandshake()
{
    // A client speaks first: with no input, the step leaves its opening message in m_outgoing.
    PrepareHandshake(false);
    HandshakeStep(nullptr);
}

void SslSockStream::StartServerHandshake()
{
    // A server has to hear the client first, so this step ends wanting input.
    PrepareHandshake(true);
    HandshakeStep(nullptr);
}

void SslSockStream::ContinueClientHandshake(MessageBlock& block)
{
    PrepareHandshake(false);
    HandshakeStep(&block);
}

void SslSockStream::ContinueServerHandshake(MessageBlock& block)
{
    PrepareHandshake(true);
    HandshakeStep(&block);
}

void SslSockStream::PrepareHandshake(bool server)
{
    // Setting the side after the handshake has begun would start it again.
    if (SSL_in_before(ssl()) == 1) {
        if (server)
            SSL_set_accept_state(ssl());
        else
            SSL_set_connect_state(ssl());
    }
}

void SslSockStream::HandshakeStep(MessageBlock* block)
{
    // A finished handshake leaves the block as it is, so its bytes can go to Decrypt.
    if (IsHandshakeFinished())
        return;
    m_input = block;
    m_consumed = 0;
    // SSL_get_error also looks at this thread's error queue, and the failure text reads errno:
    // leftovers from earlier work would be taken for an error of this call.
    ERR_clear_error();
    errno = 0;
    const int result = SSL_do_handshake(ssl());
    const int error = SSL_get_error(ssl(), result);
    m_input = nullptr;
    if (error != SSL_ERROR_NONE && error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
        m_outgoing.clear();
        throw Exception();
    }
    if (block != nullptr) {
        // Bytes behind the handshake may already be application data. If OpenSSL took 220 of 300
        // bytes, the block keeps the last 80. They go through a copy because SetData writes into
        // the block they are read from.
        const std::string rest(block->GetData() + m_consumed, block->GetUnreadDataSize() - m_consumed);
        block->SetData(rest.data(), rest.size());
    }
}

void SslSockStream::Decrypt(MessageBlock& block)
{
    m_input = &block;
    m_consumed = 0;
    m_scratch.resize(std::max<std::size_t>(block.GetUnreadDataSize(), 1));
    m_plain.clear();
    for (;;) {
        ERR_clear_error();
        errno = 0;
        const int count = SSL_read(ssl(), m_scratch.data(), static_cast<int>(m_scratch.size()));
        if (count > 0) {
            // One SSL_read returns data from one record at most, so the loop goes on until the
            // input runs out.
            m_plain.insert(m_plain.end(), m_scratch.begin(), m_scratch.begin() + count);
            continue;
        }
        const int error = SSL_get_error(ssl(), count);
        // All input consumed, or the peer's close notification: what came before it is passed on.
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_ZERO_RETURN)
            break;
        m_input = nullptr;
        m_outgoing.clear();
        ThrowDataFailure(L"Error at SSL data receiving: \"%1%\"");
    }
    m_input = nullptr;
    // OpenSSL keeps a record cut off by the end of the block until the next block supplies the
    // rest, so the block can come out empty.
    block.SetData(m_plain.data(), m_plain.size());
}

void SslSockStream::Encrypt(MessageBlock& block)
{
    m_outgoing.clear();
    std::size_t sent = 0;
    const std::size_t size = block.GetUnreadDataSize();
    // The plain text stays in the block until all of it is encrypted, because BioWrite collects
    // the records in m_outgoing. An empty block skips the loop and stays empty.
    while (sent < size) {
        ERR_clear_error();
        errno = 0;
        const int count = SSL_write(ssl(), block.GetData() + sent, static_cast<int>(size - sent));
        // A write that makes no progress would loop for ever: it fails like any other.
        if (count <= 0) {
            m_outgoing.clear();
            ThrowDataFailure(L"Error at SSL data sending: \"%1%\"");
        }
        sent += static_cast<std::size_t>(count);
    }
    block.SetData(m_outgoing.data(), m_outgoing.size());
    m_outgoing.clear();
}

int SslSockStream::BioRead(char* buffer, int length)
{
    if (m_input == nullptr)
        return -1;
    const std::size_t available = m_input->GetUnreadDataSize() - m_consumed;
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(length), available);
    // Not 0, which OpenSSL could take for the end of the stream. With 30 bytes left and 100 asked
    // for, 30 are given and the next call ends here.
    if (count == 0)
        return -1;
    std::memcpy(buffer, m_input->GetData() + m_consumed, count);
    m_consumed += count;
    return static_cast<int>(count);
}

void SslSockStream::BioWrite(const char* buffer, int length)
{
    // Growing the buffer may throw; SslSockStreamBio::Write catches that.
    m_outgoing.insert(m_outgoing.end(), buffer, buffer + length);
}

} // namespace Inet
} // namespace Mods
} // namespace Korvane
