#pragma once

#include "engine/io/BlockReference.h"

#include <Korvane/Export.h>
#include <Korvane/IoHandleInfo.h>

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/container/static_vector.hpp>
#include <boost/system/error_code.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace Korvane {
namespace Io {

// One connection's handle as the asynchronous layer sees it: the module's descriptor when the module
// handed it over, else a duplicate of it; read into several blocks at once (or one whole datagram at a
// time) and written in order, up to 64 queued blocks with one gather write call (datagrams one by one).
// Every completion runs on the thread that runs the io_context, and every call but Open must come from it.
class KORVANE_API AsyncStream : public std::enable_shared_from_this<AsyncStream>
{
public:
    static const std::size_t MAX_READ_BLOCKS = 64;
    typedef boost::container::static_vector<boost::asio::mutable_buffer, MAX_READ_BLOCKS> ReadBuffers;
    typedef std::function<void(const boost::system::error_code&, std::size_t)> ReadCompletion;
    typedef std::function<void(const boost::system::error_code&)> ReadableCompletion;
    // Gets the blocks of one write back, in order, and may take their references over.
    typedef std::function<void(const boost::system::error_code&, BlockReference* blocks, std::size_t count)>
        WriteCompletion;

    // Throws boost::system::system_error when the handle cannot be duplicated or registered; a handle
    // handed over stays the module's then.
    static std::shared_ptr<AsyncStream> Open(boost::asio::io_context& ioContext, IoHandleInfo handle);

    virtual ~AsyncStream();

    // The buffer size a read needs so that nothing is cut: 1024 for byte streams, a whole datagram else.
    virtual std::size_t GetReadSize() const = 0;
    // How many buffers one read may fill: a datagram goes whole into one.
    virtual std::size_t GetReadBlockCount() const = 0;
    // Fills the buffers in order with what is there (a scatter read); the completion gets the byte count.
    virtual void Read(const ReadBuffers& buffers) = 0;
    // Completes once a read would find something (bytes, the end or an error), without taking a buffer:
    // so an idle stream holds none.
    virtual void WaitReadable() = 0;

    void SetReadCompletion(ReadCompletion completion) { m_readCompletion = std::move(completion); }
    void SetReadableCompletion(ReadableCompletion completion) { m_readableCompletion = std::move(completion); }
    void SetWriteCompletion(WriteCompletion completion) { m_writeCompletion = std::move(completion); }
    // Blocks are written whole and in the order given; after an error the queued blocks complete with
    // the same error. The write starts once the running completion is over (or the write batch that runs
    // on this thread ends), so that all the blocks it queues go out with one gather write.
    void Write(BlockReference block);

    // Pending operations complete with operation_aborted. A duplicate is closed at once; a handle taken
    // over stays open until the stream goes, since the module may still use it until it is gone.
    virtual void Close() = 0;
    // As Close; a stream socket is reset (SO_LINGER zero) when its last descriptor goes, so that its peer
    // sees an error instead of an orderly end. The reset drops what the peer has not acknowledged yet.
    virtual void CloseWithReset() { Close(); }
    bool IsHandleTakenOver() const { return m_isHandleTakenOver; }
    // Bytes written that the peer has not acknowledged yet; 0 for anything but a stream socket.
    virtual std::size_t GetUnacknowledgedBytes() const { return 0; }

protected:
    // Blocks one write takes at most: a gather write of byte streams stays within the system's iovec cap.
    static const std::size_t MAX_WRITE_BLOCKS = 64;
    typedef boost::container::static_vector<boost::asio::const_buffer, MAX_WRITE_BLOCKS> WriteBuffers;

    AsyncStream(boost::asio::io_context& ioContext, bool isHandleTakenOver)
        : m_ioContext(ioContext), m_isHandleTakenOver(isHandleTakenOver)
    {
    }

    // How many queued blocks one write may take: datagrams go one by one.
    virtual std::size_t GetWriteBlockCount() const = 0;
    // One gather write of what the buffers hold, tried at once; calls OnWriteSome once with the bytes it
    // wrote, which may be fewer than given.
    virtual void StartWrite(const WriteBuffers& buffers) = 0;
    void OnRead(const boost::system::error_code& error, std::size_t bytes) { m_readCompletion(error, bytes); }
    void OnReadable(const boost::system::error_code& error) { m_readableCompletion(error); }
    void OnWriteSome(const boost::system::error_code& error, std::size_t bytes);

private:
    friend class WriteBatch;

    // The write a batch or a posted turn was given.
    void StartScheduledWrite();
    void StartNextWrite();
    // Writes what is left of the blocks being written, all of them in one call: a composed write would
    // cut them into calls of a few buffers each.
    void WriteRest();
    void OnWritten(const boost::system::error_code& error);
    void Complete(const boost::system::error_code& error, BlockReference* blocks, std::size_t count);

    boost::asio::io_context& m_ioContext;
    const bool m_isHandleTakenOver;
    // Queued blocks from `m_head` on; the first `m_writing` of them are being written. A vector, not a
    // deque: an idle stream then holds no memory for it. The written ones before `m_head` are dropped
    // only once they are at least half of it, so that a long queue is not moved up on every write.
    std::vector<BlockReference> m_writeQueue;
    std::size_t m_head = 0;
    std::size_t m_writing = 0;
    // Bytes of those blocks, and how many of them are written.
    std::size_t m_writingBytes = 0;
    std::size_t m_writtenBytes = 0;
    bool m_isWriteScheduled = false;
    ReadCompletion m_readCompletion;
    ReadableCompletion m_readableCompletion;
    WriteCompletion m_writeCompletion;
};

} // namespace Io
} // namespace Korvane
