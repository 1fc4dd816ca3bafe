#include "engine/io/AsyncStream.h"

#include <ace/Message_Block.h>

#include <boost/asio/generic/datagram_protocol.hpp>
#include <boost/asio/generic/stream_protocol.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/write.hpp>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Korvane {
namespace Io {

namespace {

const std::size_t BLOCK_SIZE = 1024;
// Linux cuts a datagram read into a smaller buffer without a word, so a read takes the largest one.
const std::size_t DATAGRAM_SIZE = 65536;

boost::system::error_code LastError()
{
    return boost::system::error_code(errno, boost::system::system_category());
}

// A duplicate of the module's descriptor, closed unless a stream object took it over.
class Duplicate
{
public:
    explicit Duplicate(int handle) : m_handle(::fcntl(handle, F_DUPFD_CLOEXEC, 3))
    {
        if (m_handle < 0)
            throw boost::system::system_error(LastError());
    }
    ~Duplicate()
    {
        if (m_handle >= 0)
            ::close(m_handle);
    }
    Duplicate(const Duplicate&) = delete;
    Duplicate& operator=(const Duplicate&) = delete;

    int Get() const { return m_handle; }
    int Release()
    {
        int handle = m_handle;
        m_handle = -1;
        return handle;
    }

private:
    int m_handle;
};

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
    explicit ByteStream(Stream&& stream) : m_stream(std::move(stream)) {}

    std::size_t GetReadSize() const override { return BLOCK_SIZE; }

    void Read(char* buffer, std::size_t size, ReadCompletion completion) override
    {
        m_stream.async_read_some(boost::asio::buffer(buffer, size),
                                 [self = shared_from_this(), completion = std::move(completion)](
                                     const boost::system::error_code& error, std::size_t bytes) {
                                     completion(error, bytes);
                                 });
    }

    void Close() override
    {
        boost::system::error_code ignored;
        m_stream.close(ignored);
    }

protected:
    // A partial write goes on with the rest: async_write finishes the whole block or fails.
    void StartWrite(ACE_Message_Block& block) override
    {
        boost::asio::async_write(m_stream, boost::asio::buffer(block.rd_ptr(), block.length()),
                                 [self = shared_from_this(), this](const boost::system::error_code& error,
                                                                   std::size_t) { OnWritten(error); });
    }

private:
    Stream m_stream;
};

// One block per datagram, both ways.
class DatagramStream : public AsyncStream
{
public:
    explicit DatagramStream(boost::asio::generic::datagram_protocol::socket&& socket)
        : m_socket(std::move(socket))
    {
    }

    std::size_t GetReadSize() const override { return DATAGRAM_SIZE; }

    void Read(char* buffer, std::size_t size, ReadCompletion completion) override
    {
        m_socket.async_receive(boost::asio::buffer(buffer, size),
                               [self = shared_from_this(), completion = std::move(completion)](
                                   const boost::system::error_code& error, std::size_t bytes) {
                                   completion(error, bytes);
                               });
    }

    void Close() override
    {
        boost::system::error_code ignored;
        m_socket.close(ignored);
    }

protected:
    void StartWrite(ACE_Message_Block& block) override
    {
        m_socket.async_send(boost::asio::buffer(block.rd_ptr(), block.length()),
                            [self = shared_from_this(), this](const boost::system::error_code& error,
                                                              std::size_t) { OnWritten(error); });
    }

private:
    boost::asio::generic::datagram_protocol::socket m_socket;
};

} // namespace

std::shared_ptr<AsyncStream> AsyncStream::Open(boost::asio::io_context& ioContext, IoHandleInfo handle)
{
    Duplicate duplicate(handle.handle);
    // The kind is taken from the descriptor itself, so a unix-domain socket is written as a socket
    // (without SIGPIPE) whatever type the module reported.
    bool isSocket = false;
    const int type = GetSocketOption(duplicate.Get(), SO_TYPE, isSocket);
    if (!isSocket) {
        boost::asio::posix::stream_descriptor descriptor(ioContext);
        descriptor.assign(duplicate.Get());
        duplicate.Release();
        return std::make_shared<ByteStream<boost::asio::posix::stream_descriptor>>(std::move(descriptor));
    }
    const int domain = GetSocketOption(duplicate.Get(), SO_DOMAIN, isSocket);
    const int protocol = GetSocketOption(duplicate.Get(), SO_PROTOCOL, isSocket);
    if (type == SOCK_DGRAM) {
        boost::asio::generic::datagram_protocol::socket socket(ioContext);
        socket.assign(boost::asio::generic::datagram_protocol(domain, protocol), duplicate.Get());
        duplicate.Release();
        return std::make_shared<DatagramStream>(std::move(socket));
    }
    typedef boost::asio::generic::stream_protocol::socket StreamSocket;
    StreamSocket socket(ioContext);
    socket.assign(boost::asio::generic::stream_protocol(domain, protocol), duplicate.Get());
    duplicate.Release();
    return std::make_shared<ByteStream<StreamSocket>>(std::move(socket));
}

AsyncStream::~AsyncStream()
{
    for (ACE_Message_Block* block : m_writeQueue)
        block->release();
}

void AsyncStream::Write(ACE_Message_Block* block)
{
    m_writeQueue.push_back(block);
    StartNextWrite();
}

void AsyncStream::StartNextWrite()
{
    if (m_isWriting || m_writeQueue.empty())
        return;
    m_isWriting = true;
    StartWrite(*m_writeQueue.front());
}

void AsyncStream::OnWritten(const boost::system::error_code& error)
{
    // Keeps the stream alive while the completions below may close and release its owner.
    std::shared_ptr<AsyncStream> self = shared_from_this();
    m_isWriting = false;
    std::deque<ACE_Message_Block*> completed;
    if (error)
        completed.swap(m_writeQueue);
    else {
        completed.push_back(m_writeQueue.front());
        m_writeQueue.pop_front();
        StartNextWrite();
    }
    for (ACE_Message_Block* block : completed) {
        if (m_writeCompletion)
            m_writeCompletion(error, *block);
        block->release();
    }
}

} // namespace Io
} // namespace Korvane
