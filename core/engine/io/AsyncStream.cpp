/*
 * Wraps a descriptor in an asynchronous stream on an io_context and keeps its writes in order.
 * Open probes the descriptor with getsockopt and picks the class for a stream socket, a datagram
 * socket or a plain descriptor. Written blocks gather in a queue until a deferred start takes a
 * run from its head; the subclass issues one gather write, and its result either writes the
 * remainder or retires the run and starts the next one. Pending operations hold a shared_ptr to
 * their stream, so it outlives them. The queue has no lock and relies on the thread that runs the
 * io_context.
 */
#include "engine/io/AsyncStream.h"

#include "engine/io/WriteBatch.h"

#include <boost/asio/generic/datagram_protocol.hpp>
#include <boost/asio/generic/stream_protocol.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Korvane {
namespace Io {

namespace {

const std::size_t BLOCK_SIZE = 1024;
// Linux cuts a datagram read into a smaller buffer without a word, so a read takes the largest one.
const std::size_t DATAGRAM_SIZE = 65536;

// Has to be called straight after the failed system call, before anything else can overwrite
// errno.
boost::system::error_code LastError()
{
    return boost::system::error_code(errno, boost::system::system_category());
}

// The descriptor a stream object takes: the module's own when handed over, else a duplicate of it, which
// is closed unless a stream object took it.
class StreamHandle
{
public:
    // The 3 is the lowest number the duplicate may get, which keeps it off the standard
    // descriptors 0 to 2; the CLOEXEC form sets the flag in the same call, so a concurrent fork
    // and exec cannot inherit it.
    explicit StreamHandle(IoHandleInfo handle)
        : m_isTakenOver(handle.handOver), m_handle(m_isTakenOver ? handle.handle : ::fcntl(handle.handle, F_DUPFD_CLOEXEC, 3))
    {
        if (m_handle < 0)
            throw boost::system::system_error(LastError());
    }
    ~StreamHandle()
    {
        if (m_handle >= 0 && !m_isTakenOver)
            ::close(m_handle);
    }
    StreamHandle(const StreamHandle&) = delete;
    StreamHandle& operator=(const StreamHandle&) = delete;

    bool IsTakenOver() const { return m_isTakenOver; }
    int Get() const { return m_handle; }
    // Gives the descriptor up; the -1 keeps the destructor from closing one that a stream object
    // now owns.
    int Release()
    {
        int handle = m_handle;
        m_handle = -1;
        return handle;
    }

private:
    // Declared before m_handle because the initializer of m_handle reads it.
    const bool m_isTakenOver;
    int m_handle;
};

// A failed query returns 0 and clears isSocket, so the value counts only when isSocket is true. A
// pipe or a tty fails here because it is no socket.
int GetSocketOption(int handle, int option, bool& isSocket)
{
    int value = 0;
    socklen_t length = sizeof(value);
    isSocket = ::getsockopt(handle, SOL_SOCKET, option, &value, &length) == 0;
    return value;
}

// Byte streams: stream sockets (sent with MSG_NOSIGNAL) and other descriptors (ttys, pipes).
template <typename Stream>
class ByteStream : public AsyncStream
{
public:
    ByteStream(boost::asio::io_context& ioContext, bool isHandleTakenOver, Stream&& stream)
        : AsyncStream(ioContext, isHandleTakenOver), m_stream(std::move(stream))
    {
    }

    // Closed here, not by the destructor of the stream object, which would drop a reset's SO_LINGER.
    ~ByteStream() override
    {
        boost::system::error_code ignored;
        m_stream.close(ignored);
    }

    std::size_t GetReadSize() const override { return BLOCK_SIZE; }
    std::size_t GetReadBlockCount() const override { return MAX_READ_BLOCKS; }

    void Read(const ReadBuffers& buffers) override
    {
        m_stream.async_read_some(buffers, [self = shared_from_this(), this](const boost::system::error_code& error,
                                                                           std::size_t bytes) { OnRead(error, bytes); });
    }

    void WaitReadable() override
    {
        m_stream.async_wait(Stream::wait_read, [self = shared_from_this(), this](const boost::system::error_code& error) {
            OnReadable(error);
        });
    }

    void Close() override
    {
        boost::system::error_code ignored;
        if (IsHandleTakenOver())
            m_stream.cancel(ignored);
        else
            m_stream.close(ignored);
    }

protected:
    std::size_t GetWriteBlockCount() const override { return MAX_WRITE_BLOCKS; }

    void StartWrite(const WriteBuffers& buffers) override
    {
        m_stream.async_write_some(buffers, [self = shared_from_this(), this](const boost::system::error_code& error,
                                                                            std::size_t bytes) {
            OnWriteSome(error, bytes);
        });
    }

    Stream m_stream;
};

typedef boost::asio::generic::stream_protocol::socket StreamSocket;

class StreamSocketStream : public ByteStream<StreamSocket>
{
public:
    using ByteStream<StreamSocket>::ByteStream;

    void CloseWithReset() override
    {
        boost::system::error_code ignored;
        // SO_LINGER belongs to the socket, not to one descriptor, so setting it through a
        // duplicate also covers the module's own descriptor. It has to precede Close, after which
        // a duplicate is gone and takes no options.
        m_stream.set_option(boost::asio::socket_base::linger(true, 0), ignored);
        Close();
    }

    std::size_t GetUnacknowledgedBytes() const override
    {
        int bytes = 0;
        // The const_cast is needed because native_handle is not a const method. After a duplicate
        // has been closed the ioctl fails, and the answer is 0.
        if (::ioctl(const_cast<StreamSocket&>(m_stream).native_handle(), SIOCOUTQ, &bytes) != 0)
            return 0;
        return static_cast<std::size_t>(std::max(bytes, 0));
    }
};

// One block per datagram, both ways.
class DatagramStream : public AsyncStream
{
public:
    DatagramStream(boost::asio::io_context& ioContext, bool isHandleTakenOver,
                   boost::asio::generic::datagram_protocol::socket&& socket)
        : AsyncStream(ioContext, isHandleTakenOver), m_socket(std::move(socket))
    {
    }

    ~DatagramStream() override
    {
        boost::system::error_code ignored;
        m_socket.close(ignored);
    }

    std::size_t GetReadSize() const override { return DATAGRAM_SIZE; }
    std::size_t GetReadBlockCount() const override { return 1; }

    void Read(const ReadBuffers& buffers) override
    {
        m_socket.async_receive(buffers, [self = shared_from_this(), this](const boost::system::error_code& error,
                                                                         std::size_t bytes) { OnRead(error, bytes); });
    }

    void WaitReadable() override
    {
        m_socket.async_wait(boost::asio::socket_base::wait_read,
                            [self = shared_from_this(), this](const boost::system::error_code& error) {
                                OnReadable(error);
                            });
    }

    void Close() override
    {
        boost::system::error_code ignored;
        if (IsHandleTakenOver())
            m_socket.cancel(ignored);
        else
            m_socket.close(ignored);
    }

protected:
    // A gather write would merge several blocks into one datagram; one block per write keeps their
    // boundaries.
    std::size_t GetWriteBlockCount() const override { return 1; }

    void StartWrite(const WriteBuffers& buffers) override
    {
        m_socket.async_send(buffers, [self = shared_from_this(), this](const boost::system::error_code& error,
                                                                      std::size_t bytes) {
            OnWriteSome(error, bytes);
        });
    }

private:
    boost::asio::generic::datagram_protocol::socket m_socket;
};

} // namespace

std::shared_ptr<AsyncStream> AsyncStream::Open(boost::asio::io_context& ioContext, IoHandleInfo handle)
{
    StreamHandle descriptor(handle);
    const bool isTakenOver = descriptor.IsTakenOver();
    // The kind is taken from the descriptor itself, so a unix-domain socket is written as a socket
    // (without SIGPIPE) whatever type the module reported.
    bool isSocket = false;
    const int type = GetSocketOption(descriptor.Get(), SO_TYPE, isSocket);
    if (!isSocket) {
        boost::asio::posix::stream_descriptor stream(ioContext);
        // Registers the descriptor with the io_context and throws on failure. Release comes after
        // it, so that on a throw the StreamHandle still closes a duplicate; once assign has
        // succeeded, the stream object is the one to close it.
        stream.assign(descriptor.Get());
        descriptor.Release();
        return std::make_shared<ByteStream<boost::asio::posix::stream_descriptor>>(ioContext, isTakenOver,
                                                                                   std::move(stream));
    }
    // The generic protocol classes know no family or protocol of their own, so both are read back
    // from the existing socket.
    const int domain = GetSocketOption(descriptor.Get(), SO_DOMAIN, isSocket);
    const int protocol = GetSocketOption(descriptor.Get(), SO_PROTOCOL, isSocket);
    if (type == SOCK_DGRAM) {
        boost::asio::generic::datagram_protocol::socket socket(ioContext);
        socket.assign(boost::asio::generic::datagram_protocol(domain, protocol), descriptor.Get());
        descriptor.Release();
        return std::make_shared<DatagramStream>(ioContext, isTakenOver, std::move(socket));
    }
    // Socket types other than SOCK_DGRAM all take this path.
    StreamSocket socket(ioContext);
    socket.assign(boost::asio::generic::stream_protocol(domain, protocol), descriptor.Get());
    descriptor.Release();
    return std::make_shared<StreamSocketStream>(ioContext, isTakenOver, std::move(socket));
}

AsyncStream::~AsyncStream() = default;

// Only the first block given to an idle stream schedules a start. If three blocks are written in a
// row, the second and third find m_isWriteScheduled set and just join the queue, and the start
// then takes all three. While a write is in progress nothing is scheduled, because OnWritten
// starts the next run itself.
void AsyncStream::Write(BlockReference block)
{
    m_writeQueue.push_back(std::move(block));
    if (m_writing != 0 || m_isWriteScheduled)
        return;
    m_isWriteScheduled = true;
    if (WriteBatch::Take(shared_from_this()))
        return;
    // Posted rather than called, so that further Write calls of the running handler still join
    // this run.
    boost::asio::post(m_ioContext, [self = shared_from_this()] { self->StartScheduledWrite(); });
}

void AsyncStream::StartScheduledWrite()
{
    // Cleared first: if it stayed set, a later Write to an idle stream would queue its block and
    // start nothing.
    m_isWriteScheduled = false;
    StartNextWrite();
}

void AsyncStream::StartNextWrite()
{
    // OnWritten comes here after each successful run, so an empty remainder is how the stream goes
    // idle.
    if (m_writing != 0 || m_head == m_writeQueue.size())
        return;
    m_writing = std::min(m_writeQueue.size() - m_head, GetWriteBlockCount());
    m_writingBytes = 0;
    for (std::size_t i = m_head; i < m_head + m_writing; ++i)
        m_writingBytes += m_writeQueue[i].GetSize();
    m_writtenBytes = 0;
    WriteRest();
}

void AsyncStream::WriteRest()
{
    WriteBuffers buffers;
    // Turns the written byte count into a position in the run. With blocks of 1000, 500 and 200
    // bytes and 1200 written, the first block is passed over and leaves 200, the second gives its
    // last 300 bytes, and the third goes whole: 500 bytes remain of 1700.
    std::size_t skipped = m_writtenBytes;
    for (std::size_t i = m_head; i < m_head + m_writing; ++i) {
        const std::size_t size = m_writeQueue[i].GetSize();
        // The comparison includes equality, so a block that was written exactly to its end, or an
        // empty one, adds no buffer.
        if (skipped >= size) {
            skipped -= size;
            continue;
        }
        buffers.push_back(boost::asio::buffer(m_writeQueue[i].GetData() + skipped, size - skipped));
        skipped = 0;
    }
    StartWrite(buffers);
}

void AsyncStream::OnWriteSome(const boost::system::error_code& error, std::size_t bytes)
{
    m_writtenBytes += bytes;
    // A write that took nothing ends the blocks as a composed write would.
    if (!error && bytes != 0 && m_writtenBytes < m_writingBytes) {
        // m_head and m_writing stay as they are, so blocks queued meanwhile wait for the next run
        // and cannot slip in before the remainder.
        WriteRest();
        return;
    }
    OnWritten(error);
}

void AsyncStream::OnWritten(const boost::system::error_code& error)
{
    // Keeps the stream alive while the completion below may close and release its owner.
    std::shared_ptr<AsyncStream> self = shared_from_this();
    // Taken off the queue before the completion runs, since it may queue the next write.
    if (error) {
        // An error ends the whole queue, not just the current run. The entries before m_head were
        // already handed back and are dropped; those being written and those still waiting fail
        // together, in order. The swap leaves the member empty, so the completion may call Write
        // again.
        std::vector<BlockReference> failed;
        m_writeQueue.erase(m_writeQueue.begin(), m_writeQueue.begin() + std::ptrdiff_t(m_head));
        failed.swap(m_writeQueue);
        m_head = 0;
        m_writing = 0;
        Complete(error, failed.data(), failed.size());
        return;
    }
    // Both write block counts stay within MAX_WRITE_BLOCKS, so the run fits and needs no heap
    // allocation.
    boost::container::static_vector<BlockReference, MAX_WRITE_BLOCKS> written;
    for (std::size_t i = m_head; i < m_head + m_writing; ++i)
        written.push_back(std::move(m_writeQueue[i]));
    // With 150 blocks queued on a byte stream, the first run moves m_head to 64, and 128 is below
    // 150, so nothing is erased. The second moves it to 128, which is past half: those entries are
    // erased, and the last 22 start again at index 0.
    m_head += m_writing;
    m_writing = 0;
    if (m_head == m_writeQueue.size()) {
        m_writeQueue.clear();
        m_head = 0;
    } else if (2 * m_head >= m_writeQueue.size()) {
        m_writeQueue.erase(m_writeQueue.begin(), m_writeQueue.begin() + std::ptrdiff_t(m_head));
        m_head = 0;
    }
    for (const BlockReference& block : written)
        block.PrefetchRelease();
    // Started before the completion, so the next run need not wait for the owner's work. Its own
    // completion cannot run inside this call, since asio does not invoke handlers from the
    // initiating function, so runs are still reported in order.
    StartNextWrite();
    Complete(error, written.data(), written.size());
}

// Without a completion the queue still drains; references that the completion does not take are
// released with the caller's container.
void AsyncStream::Complete(const boost::system::error_code& error, BlockReference* blocks, std::size_t count)
{
    if (m_writeCompletion)
        m_writeCompletion(error, blocks, count);
}

} // namespace Io
} // namespace Korvane
