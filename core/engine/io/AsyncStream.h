#pragma once

#include <Korvane/IoHandleInfo.h>

#include <boost/asio/io_context.hpp>
#include <boost/system/error_code.hpp>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>

class ACE_Message_Block;

namespace Korvane {
namespace Io {

// One connection's handle as the asynchronous layer sees it: a duplicate of the module's descriptor,
// read one chunk (or one whole datagram) at a time and written block by block in order. Every
// completion runs on the thread that runs the io_context, and every call but Open must come from it.
class AsyncStream : public std::enable_shared_from_this<AsyncStream>
{
public:
    typedef std::function<void(const boost::system::error_code&, std::size_t)> ReadCompletion;
    // Gets each written block back (the stream still releases it afterwards).
    typedef std::function<void(const boost::system::error_code&, ACE_Message_Block&)> WriteCompletion;

    // Throws boost::system::system_error when the handle cannot be duplicated or registered.
    static std::shared_ptr<AsyncStream> Open(boost::asio::io_context& ioContext, IoHandleInfo handle);

    virtual ~AsyncStream();

    // The buffer size a read needs so that nothing is cut: 1024 for byte streams, a whole datagram else.
    virtual std::size_t GetReadSize() const = 0;
    virtual void Read(char* buffer, std::size_t size, ReadCompletion completion) = 0;

    void SetWriteCompletion(WriteCompletion completion) { m_writeCompletion = std::move(completion); }
    // Takes over the reference. Blocks are written whole and in the order given; after an error the
    // queued blocks complete with the same error.
    void Write(ACE_Message_Block* block);

    // Closes the duplicate: pending operations complete with operation_aborted.
    virtual void Close() = 0;

protected:
    AsyncStream() = default;

    // Writes the block's unread bytes whole; calls OnWritten once.
    virtual void StartWrite(ACE_Message_Block& block) = 0;
    void OnWritten(const boost::system::error_code& error);

private:
    void StartNextWrite();

    // Queued blocks; the front one is being written. A gather write may later take several at once.
    std::deque<ACE_Message_Block*> m_writeQueue;
    bool m_isWriting = false;
    WriteCompletion m_writeCompletion;
};

} // namespace Io
} // namespace Korvane
