#include "engine/io/AsyncStream.h"
#include "engine/io/WriteBatch.h"

#include <gtest/gtest.h>

#include <boost/asio/post.hpp>

#include <cerrno>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace KorvaneTest {
namespace {

using Korvane::IoHandleInfo;
using Korvane::Io::AsyncStream;
using Korvane::Io::BlockReference;
using Korvane::Io::WriteBatch;

// A socket pair whose first end the stream writes into; both ends are closed at the end.
struct SocketPair
{
    explicit SocketPair(int type)
    {
        EXPECT_EQ(0, ::socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, ends));
    }
    ~SocketPair()
    {
        for (int end : ends)
            if (end >= 0)
                ::close(end);
    }
    void SetSendBuffer(int bytes) { ::setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes); }

    int ends[2] = {-1, -1};
};

// Byte i of the whole written sequence.
char PatternByte(std::size_t i)
{
    return char((i * 131 + i / 251) & 0xff);
}

// Writes `sizes` from one handler, as one read's blocks are queued, and runs the io_context until every
// completion came; gives the block counts of the completions in order.
std::vector<std::size_t> WriteBlocks(int handle, const std::vector<std::size_t>& sizes,
                                     boost::system::error_code* lastError = nullptr)
{
    boost::asio::io_context ioContext;
    std::shared_ptr<AsyncStream> stream = AsyncStream::Open(ioContext, IoHandleInfo{handle, IoHandleInfo::TYPE_SOCKET});
    std::vector<std::size_t> completions;
    std::size_t next = 0;
    stream->SetWriteCompletion([&](const boost::system::error_code& error, BlockReference* blocks, std::size_t count) {
        completions.push_back(count);
        for (std::size_t i = 0; i < count; ++i)
            EXPECT_EQ(sizes[next++], blocks[i].GetSize());
        if (lastError != nullptr)
            *lastError = error;
    });
    boost::asio::post(ioContext, [&] {
        std::size_t offset = 0;
        for (std::size_t size : sizes) {
            std::string bytes(size, '\0');
            for (std::size_t i = 0; i < size; ++i)
                bytes[i] = PatternByte(offset + i);
            offset += size;
            stream->Write(BlockReference::Copy(bytes.data(), size, false));
        }
    });
    ioContext.run();
    stream->Close();
    EXPECT_EQ(sizes.size(), next);
    return completions;
}

// A sequenced-packet socket keeps every send call's bytes as one record, so the records show the calls.
TEST(AsyncStream, BlocksQueuedTogetherGoOutWithOneCallOfUpTo64Blocks)
{
    struct Row
    {
        std::size_t blocks;
        std::vector<std::size_t> records;
    } rows[] = {
        {1, {1024}},
        {16, {16 * 1024}},
        {64, {64 * 1024}},
        {65, {64 * 1024, 1024}},
        {130, {64 * 1024, 64 * 1024, 2 * 1024}},
    };
    for (const Row& row : rows) {
        SocketPair pair(SOCK_SEQPACKET);
        pair.SetSendBuffer(1 << 20);
        const std::vector<std::size_t> completions =
            WriteBlocks(pair.ends[0], std::vector<std::size_t>(row.blocks, 1024));
        std::vector<std::size_t> expected;
        for (std::size_t record : row.records)
            expected.push_back(record / 1024);
        EXPECT_EQ(expected, completions) << row.blocks << " blocks";
        std::vector<char> record(1 << 17);
        for (std::size_t size : row.records)
            EXPECT_EQ(ssize_t(size), ::recv(pair.ends[1], record.data(), record.size(), MSG_DONTWAIT))
                << row.blocks << " blocks";
        EXPECT_EQ(-1, ::recv(pair.ends[1], record.data(), record.size(), MSG_DONTWAIT)) << row.blocks << " blocks";
    }
}

// The socket takes a little at a time while its peer reads slowly: each call goes on where the last one
// stopped, in the middle of a block too, and every byte arrives once and in order.
TEST(AsyncStream, AWriteTakenInPiecesGoesOnWhereItStopped)
{
    SocketPair pair(SOCK_STREAM);
    pair.SetSendBuffer(4096);
    std::vector<std::size_t> sizes;
    std::size_t total = 0;
    for (std::size_t i = 0; i < 300; ++i) {
        sizes.push_back(1 + (i * 397) % 1024);
        total += sizes.back();
    }
    std::string received;
    std::thread reader([&] {
        char buffer[700];
        while (received.size() < total) {
            const ssize_t got = ::recv(pair.ends[1], buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            received.append(buffer, std::size_t(got));
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    boost::system::error_code error;
    const std::vector<std::size_t> completions = WriteBlocks(pair.ends[0], sizes, &error);
    reader.join();
    EXPECT_FALSE(error) << error.message();
    std::size_t blocks = 0;
    for (std::size_t count : completions) {
        EXPECT_LE(count, 64u);
        blocks += count;
    }
    EXPECT_EQ(sizes.size(), blocks);
    ASSERT_EQ(total, received.size());
    for (std::size_t i = 0; i < total; ++i)
        if (received[i] != PatternByte(i))
            FAIL() << "byte " << i << " differs";
}

// A peer that is gone fails the write, and every block queued behind it completes with the same error.
TEST(AsyncStream, BlocksQueuedBehindAFailedWriteCompleteWithItsError)
{
    SocketPair pair(SOCK_STREAM);
    ::close(pair.ends[1]);
    pair.ends[1] = -1;
    boost::system::error_code error;
    const std::vector<std::size_t> completions = WriteBlocks(pair.ends[0], std::vector<std::size_t>(100, 1024), &error);
    EXPECT_EQ(boost::system::error_code(EPIPE, boost::system::system_category()), error);
    std::size_t blocks = 0;
    for (std::size_t count : completions)
        blocks += count;
    EXPECT_EQ(100u, blocks);
}


// Bytes waiting at the peer's end now.
ssize_t Waiting(int handle)
{
    char buffer[1 << 16];
    return ::recv(handle, buffer, sizeof buffer, MSG_DONTWAIT | MSG_PEEK);
}

// A write queued inside a batch goes out when the outermost batch flushes, still in the running handler,
// with all the blocks queued before it; without a batch, or in an inner one, it waits for the next turn.
TEST(AsyncStream, AWriteBatchStartsItsWritesWhenTheOutermostFlushes)
{
    SocketPair pair(SOCK_SEQPACKET);
    boost::asio::io_context ioContext;
    std::shared_ptr<AsyncStream> stream =
        AsyncStream::Open(ioContext, IoHandleInfo{pair.ends[0], IoHandleInfo::TYPE_SOCKET});
    std::size_t completed = 0;
    stream->SetWriteCompletion(
        [&](const boost::system::error_code&, BlockReference*, std::size_t count) { completed += count; });
    const char bytes[100] = {};
    boost::asio::post(ioContext, [&] {
        {
            WriteBatch outer;
            {
                WriteBatch inner;
                stream->Write(BlockReference::Copy(bytes, 100, false));
                inner.Flush();
                EXPECT_EQ(-1, Waiting(pair.ends[1]));
            }
            stream->Write(BlockReference::Copy(bytes, 50, false));
            EXPECT_EQ(-1, Waiting(pair.ends[1]));
            outer.Flush();
            EXPECT_EQ(150, Waiting(pair.ends[1]));
        }
        char record[200];
        EXPECT_EQ(150, ::recv(pair.ends[1], record, sizeof record, 0));
        stream->Write(BlockReference::Copy(bytes, 10, false));
        EXPECT_EQ(-1, Waiting(pair.ends[1]));
    });
    ioContext.run();
    EXPECT_EQ(10, Waiting(pair.ends[1]));
    EXPECT_EQ(3u, completed);
    stream->Close();
}

} // namespace
} // namespace KorvaneTest
