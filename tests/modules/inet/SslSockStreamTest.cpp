#include "SslContextBuilder.h"
#include "SslSockStream.h"
#include "SslTestSupport.h"

#include <Korvane/Exceptions.h>
#include <Korvane/MessageBlock.h>

#include <gtest/gtest.h>

#include <ace/Message_Block.h>
#include <ace/SSL/SSL_Context.h>

#include <openssl/ssl.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Korvane;
using namespace KorvaneTest;
using Mods::Inet::BuildSslContext;
using Mods::Inet::SslSide;
using Mods::Inet::SslSockStream;

namespace {

// The engine's own block over a copy of the bytes.
std::unique_ptr<UniqueMessageBlockHolder> Block(const std::string& bytes)
{
    std::unique_ptr<UniqueMessageBlockHolder> block(new UniqueMessageBlockHolder(new ACE_Message_Block(bytes.size())));
    block->GetAceBlock()->copy(bytes.data(), bytes.size());
    return block;
}

std::string Bytes(const MessageBlock& block)
{
    return std::string(block.GetData(), block.GetUnreadDataSize());
}

// How the bytes in flight are cut into the blocks a read would give.
typedef std::function<std::vector<std::string>(const std::string&)> Chunking;

std::vector<std::string> Whole(const std::string& bytes)
{
    return {bytes};
}

std::vector<std::string> ByteByByte(const std::string& bytes)
{
    std::vector<std::string> blocks;
    for (char byte : bytes)
        blocks.emplace_back(1, byte);
    return blocks;
}

std::vector<std::string> RecordByRecord(const std::string& bytes)
{
    std::vector<std::string> blocks;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = 5 + (static_cast<unsigned char>(bytes[at + 3]) << 8) + static_cast<unsigned char>(bytes[at + 4]);
        blocks.push_back(bytes.substr(at, length));
        at += length;
    }
    return blocks;
}

Chunking RandomSplits(unsigned seed)
{
    std::shared_ptr<std::mt19937> random(new std::mt19937(seed));
    return [random](const std::string& bytes) {
        std::vector<std::string> blocks;
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t length = std::uniform_int_distribution<std::size_t>(1, 700)(*random);
            blocks.push_back(bytes.substr(at, length));
            at += length;
        }
        return blocks;
    };
}

// One end: its stream, the bytes it sent that the other end has not read yet, and the plain bytes it got.
struct End
{
    End(SslSide side, ACE_SSL_Context& context) : side(side), stream(context) { stream.SwitchToOwnBio(); }

    // What the last call wrote goes on the wire.
    void Flush()
    {
        sent.append(stream.GetOutgoing().begin(), stream.GetOutgoing().end());
        stream.ClearOutgoing();
    }

    // One block as the secured connection reads it: handshake first, then whatever the block has left.
    void Read(const std::string& bytes)
    {
        const std::unique_ptr<UniqueMessageBlockHolder> block = Block(bytes);
        if (!stream.IsHandshakeFinished()) {
            if (side == SslSide::SERVER)
                stream.ContinueServerHandshake(*block);
            else
                stream.ContinueClientHandshake(*block);
            Flush();
            if (!stream.IsHandshakeFinished()) {
                EXPECT_EQ(0u, block->GetUnreadDataSize()) << "a handshake in progress consumes its block";
                return;
            }
        }
        if (block->GetUnreadDataSize() == 0)
            return;
        stream.Decrypt(*block);
        received += Bytes(*block);
        Flush();
    }

    void Write(const std::string& plain)
    {
        const std::unique_ptr<UniqueMessageBlockHolder> block = Block(plain);
        stream.Encrypt(*block);
        EXPECT_TRUE(stream.GetOutgoing().empty()) << "the records travel in the block";
        sent += Bytes(*block);
    }

    SslSide side;
    SslSockStream stream;
    std::string sent;
    std::string received;
};

// A client and a server stream joined by nothing but blocks in memory. Each end greets as soon as its
// handshake has ended, so the last handshake flight and the first data share the wire.
class StreamPair
{
public:
    explicit StreamPair(int maximumVersion = 0, const std::string& greeting = "greeting")
        : m_serverContext(BuildSslContext(SslSide::SERVER, &TestCertificates::Get().named, {})),
          m_clientContext(BuildSslContext(SslSide::CLIENT, nullptr, {Trusted(TestCertificates::Get().named)})),
          m_greeting(greeting)
    {
        if (maximumVersion != 0)
            SSL_CTX_set_max_proto_version(m_clientContext->context(), maximumVersion);
        client.reset(new End(SslSide::CLIENT, *m_clientContext));
        server.reset(new End(SslSide::SERVER, *m_serverContext));
        server->stream.StartServerHandshake();
        EXPECT_TRUE(server->stream.GetOutgoing().empty()) << "the server waits for the client";
        client->stream.StartClientHandshake();
        client->Flush();
    }

    // Delivers in blocks until nothing is in flight; false when a side still has not ended its handshake.
    bool Exchange(const Chunking& chunking)
    {
        for (int round = 0; round < 20 && !(client->sent.empty() && server->sent.empty()); ++round) {
            Deliver(*client, *server, chunking);
            Deliver(*server, *client, chunking);
        }
        return client->stream.IsHandshakeFinished() && server->stream.IsHandshakeFinished();
    }

    std::unique_ptr<End> client;
    std::unique_ptr<End> server;

private:
    static SharedPtr<const Helpers::Crypto::X509Shared> Trusted(const Helpers::Crypto::X509Shared& certificate)
    {
        return SharedPtr<const Helpers::Crypto::X509Shared>(new Helpers::Crypto::X509Shared(certificate));
    }

    void Deliver(End& from, End& to, const Chunking& chunking)
    {
        const bool wasFinished = to.stream.IsHandshakeFinished();
        std::string bytes;
        bytes.swap(from.sent);
        for (const std::string& block : chunking(bytes))
            to.Read(block);
        if (!wasFinished && to.stream.IsHandshakeFinished())
            to.Write(m_greeting + (to.side == SslSide::SERVER ? " from server" : " from client"));
    }

    std::shared_ptr<ACE_SSL_Context> m_serverContext;
    std::shared_ptr<ACE_SSL_Context> m_clientContext;
    std::string m_greeting;
};

// One handshake costs seconds under the address sanitizer: one test per version.
void ExpectEveryChunkingToWork(int maximumVersion)
{
    const struct
    {
        const char* name;
        Chunking chunking;
        // Bytes each way after the greetings: more than one record, but few where every byte costs a
        // block of its own.
        std::size_t size;
        // Byte by byte is slow under the address sanitizer: with one version only.
        bool tls12Too;
    } chunkings[] = {
        {"whole flights", Whole, 20000, true},
        {"one byte per block", ByteByByte, 700, false},
        {"one record per block", RecordByRecord, 20000, true},
        {"random splits", RandomSplits(17), 20000, true},
    };
    for (const auto& row : chunkings) {
        if (maximumVersion == TLS1_2_VERSION && !row.tls12Too)
            continue;
        SCOPED_TRACE(row.name);
        const std::string up = Pattern(row.size, 1);
        const std::string down = Pattern(row.size + 1, 2);
        StreamPair pair(maximumVersion);
        ASSERT_TRUE(pair.Exchange(row.chunking));
        EXPECT_EQ(maximumVersion == 0 ? TLS1_3_VERSION : maximumVersion,
                  SSL_version(pair.client->stream.ssl()));
        EXPECT_EQ("greeting from server", pair.client->received);
        EXPECT_EQ("greeting from client", pair.server->received);
        pair.client->Write(up);
        pair.server->Write(down);
        pair.Exchange(row.chunking);
        EXPECT_TRUE(pair.server->received == "greeting from client" + up) << pair.server->received.size();
        EXPECT_TRUE(pair.client->received == "greeting from server" + down) << pair.client->received.size();
    }
}

TEST(SslSockStream, Tls12HandshakeAndDataSurviveEveryChunking)
{
    ExpectEveryChunkingToWork(TLS1_2_VERSION);
}

TEST(SslSockStream, Tls13HandshakeAndDataSurviveEveryChunking)
{
    ExpectEveryChunkingToWork(0);
}

TEST(SslSockStream, PostHandshakeMessagesKeepTheDataFlowing)
{
    StreamPair pair;
    ASSERT_TRUE(pair.Exchange(Whole));
    // The server's session tickets came to the client with the greeting and gave no data of their own.
    EXPECT_EQ(1, SSL_SESSION_is_resumable(SSL_get0_session(pair.client->stream.ssl())));

    // A requested key update is answered by one of the reader's own, which OpenSSL sends ahead of the
    // reader's next data.
    ASSERT_EQ(1, SSL_key_update(pair.server->stream.ssl(), SSL_KEY_UPDATE_REQUESTED));
    pair.server->Write("after the update");
    const std::string update = pair.server->sent;
    pair.server->sent.clear();
    pair.client->Read(update);
    EXPECT_EQ("greeting from serverafter the update", pair.client->received);
    EXPECT_EQ(SSL_KEY_UPDATE_NOT_REQUESTED, SSL_get_key_update_type(pair.client->stream.ssl()));
    pair.client->Write("client after the update");
    EXPECT_EQ(SSL_KEY_UPDATE_NONE, SSL_get_key_update_type(pair.client->stream.ssl()));
    pair.Exchange(Whole);
    EXPECT_EQ("greeting from clientclient after the update", pair.server->received);

    // The server's new session tickets arrive alone.
    ASSERT_EQ(1, SSL_new_session_ticket(pair.server->stream.ssl()));
    ASSERT_EQ(1, SSL_do_handshake(pair.server->stream.ssl()));
    pair.server->Flush();
    ASSERT_FALSE(pair.server->sent.empty());
    pair.Exchange(RandomSplits(5));
    pair.server->Write("still flowing");
    pair.Exchange(Whole);
    EXPECT_EQ("greeting from serverafter the updatestill flowing", pair.client->received);
}

TEST(SslSockStream, CloseNotifyEndsTheDataInMidBlock)
{
    StreamPair pair;
    ASSERT_TRUE(pair.Exchange(Whole));
    pair.client->Write("last words");
    SSL_shutdown(pair.client->stream.ssl());
    pair.client->Flush();
    const std::string wire = pair.client->sent;
    // Records behind the notification are not read.
    End& server = *pair.server;
    server.Read(wire + std::string("\x17\x03\x03\x00\x05hello", 10));
    EXPECT_EQ("greeting from clientlast words", server.received);
    EXPECT_NE(0, SSL_get_shutdown(server.stream.ssl()) & SSL_RECEIVED_SHUTDOWN);
}

TEST(SslSockStream, GarbageFailsWithTheLibrarysReason)
{
    {
        StreamPair pair;
        const std::string request = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
        const std::unique_ptr<UniqueMessageBlockHolder> block = Block(request);
        try {
            pair.server->stream.ContinueServerHandshake(*block);
            ADD_FAILURE() << "plain text was taken for a handshake";
        } catch (const SslSockStream::Exception& failure) {
            EXPECT_STREQ(L"error:0A00009C:SSL routines::http request (0)", failure.GetWhat());
        }
        EXPECT_TRUE(pair.server->stream.GetOutgoing().empty());
    }
    {
        StreamPair pair;
        ASSERT_TRUE(pair.Exchange(Whole));
        const std::unique_ptr<UniqueMessageBlockHolder> block = Block(std::string("\x17\x03\x03\x00\x20", 5) + std::string(32, 'U'));
        try {
            pair.client->stream.Decrypt(*block);
            ADD_FAILURE() << "a forged record was decrypted";
        } catch (const SystemException& failure) {
            EXPECT_STREQ(L"Error at SSL data receiving: \"error:0A000119:SSL routines::decryption failed or bad "
                         L"record mac (0)\"",
                         failure.GetWhat());
        }
        EXPECT_TRUE(pair.client->stream.GetOutgoing().empty()) << "the alert is not sent";
    }
}

} // namespace
