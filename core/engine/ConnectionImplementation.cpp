#include "engine/ConnectionImplementation.h"

#include "engine/ConnectionPools.h"
#include "engine/EngineTimings.h"
#include "engine/Tunnel.h"
#include "engine/TunnelBuffer.h"
#include "engine/io/Proactor.h"
#include "engine/io/WriteBatch.h"
#include "foundation/Text.h"

#include <Korvane/Exceptions.h>
#include <Korvane/Log.h>

#include <ace/Message_Block.h>

#include <boost/asio/error.hpp>

#include <cerrno>
#include <typeinfo>

namespace Korvane {

namespace {

const std::size_t BLOCK_SIZE = 1024;
// How often a reset that waits looks whether the peer has acknowledged everything.
const std::chrono::milliseconds RESET_DELIVERY_POLL(5);

// The system's "connection lost" family on a read: a reset or aborted peer, a hung-up tty (EIO).
bool IsLostConnection(const boost::system::error_code& error)
{
    if (error.category() != boost::system::system_category())
        return false;
    switch (error.value()) {
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE:
    case ENOTCONN:
    case ESHUTDOWN:
    case ENETRESET:
    case EIO:
        return true;
    default:
        return false;
    }
}

bool IsResetOnWrite(const boost::system::error_code& error)
{
    return error.category() == boost::system::system_category() &&
           (error.value() == ECONNRESET || error.value() == EPIPE);
}

std::string FormatError(const char* format, const boost::system::error_code& error)
{
    return FormatText(format, GetErrorText(error.value()), error.value());
}

// A second reference to the block's data for a write; a block of another kind is copied.
// ACE counts the references of shared data without a lock, so data is shared with the write queue only on
// the proactor thread, where every reference is also released; a block written from any other thread is
// copied.
Io::BlockReference TakeWriteReference(MessageBlock& block, bool mayShare)
{
    // The engine's holder is final: its exact type says what a cast would, for less.
    if (mayShare && typeid(block) == typeid(UniqueMessageBlockHolder))
        return Io::BlockReference::Share(*static_cast<UniqueMessageBlockHolder&>(block).GetAceBlock());
    // The copy stands for the original in flow control.
    return Io::BlockReference::Copy(block.GetData(), block.GetUnreadDataSize(), block.IsTunnelMessage());
}

// Tells the signal of one write's blocks, a batch at a time: a failed write hands back the whole queue.
void ReportSent(ConnectionSignal& signal, Io::BlockReference* blocks, std::size_t count)
{
    const std::size_t BATCH = 64;
    for (std::size_t first = 0; first < count; first += BATCH) {
        const std::size_t size = std::min(BATCH, count - first);
        boost::container::static_vector<Io::SentBlock, BATCH> sent;
        boost::container::static_vector<const MessageBlock*, BATCH> views;
        for (std::size_t i = 0; i < size; ++i) {
            sent.emplace_back(blocks[first + i]);
            views.push_back(&sent.back());
        }
        signal.OnMessageBlocksSent(views.data(), views.size());
    }
}

} // namespace

// The read whose blocks this thread hands over now: their way through the owner back to the tunnel
// needs neither the connection's lock nor a reference of its own to the signal.
thread_local const Connection::Implementation::HandOver* Connection::Implementation::t_handOver = nullptr;

Connection::Implementation::HandOver::HandOver(Implementation& from, SharedPtr<ConnectionSignal> to,
                                               unsigned changes)
    : connection(&from), signal(std::move(to)), signalChanges(changes), m_previous(t_handOver)
{
    t_handOver = this;
}

Connection::Implementation::HandOver::~HandOver()
{
    connection->m_flow.Queued(queued);
    t_handOver = m_previous;
}

void Connection::Implementation::SetSignal(SharedPtr<ConnectionSignal> signal)
{
    m_signal = std::move(signal);
    ++m_signalChanges;
}

SharedPtr<ConnectionSignal> Connection::Implementation::TakeSignal()
{
    SharedPtr<ConnectionSignal> signal;
    signal.Swap(m_signal);
    ++m_signalChanges;
    return signal;
}

Connection::Implementation::Implementation(Connection& owner, const RuleEndpoint& ruleEndpoint,
                                           SharedPtr<const EndpointAddress> ruleEndpointAddress)
    : m_owner(&owner),
      m_connectionId(owner.GetInstanceId()),
      m_ruleEndpoint(ruleEndpoint),
      m_ruleEndpointAddress(ruleEndpointAddress),
      m_isReadingConnection(false),
      m_isReading(false),
      m_isReadPending(false),
      m_readBlockCount(1),
      m_wasLastReadFull(false),
      m_offeredReadBlocks(0),
      m_isWaitingReadable(false),
      m_setup(SetupState::Pending),
      m_life(Life::Closed),
      m_proactor(nullptr),
      m_flow(long(DATA_QUEUE_LIMIT)),
      m_pendingWrites(0),
      m_postedWrites(0),
      m_pools(nullptr),
      m_isForceClosing(false),
      m_idleTimer([this](UniqueLock& lock) { OnIdleTimeout(lock); })
{
}

Connection::Implementation::~Implementation()
{
    ReleaseReadBlocks();
}

void Connection::Implementation::Open(SharedPtr<ConnectionSignal> signal, Mode mode)
{
    UniqueLock lock(m_mutex);
    const bool isReadingConnection = mode != MODE_WRITE;
    Tunnel& tunnel = signal->GetTunnel();
    Io::Proactor& proactor = tunnel.GetProactor();
    if (IsOpen()) {
        if (&proactor != m_proactor || isReadingConnection != m_isReadingConnection)
            throw LogicalException(L"Could not open data transfer twice");
        SetSignal(signal);
        AppendDebugFormatted(GetLog(), "Connection %1% already opened.", m_connectionId);
        return;
    }
    std::shared_ptr<TunnelBuffer> registry = tunnel.GetBuffer();
    const IoHandleInfo handle = m_owner->GetIoHandle();
    std::shared_ptr<Io::AsyncStream> stream;
    std::size_t blockSize = BLOCK_SIZE;
    if (handle.handle != -1) {
        try {
            stream = Io::AsyncStream::Open(proactor.GetIoContext(), handle);
        } catch (const boost::system::system_error& error) {
            throw ConnectionOpeningException(ConvertString(
                FormatError("Could not open connection read stream: %1% (%2%)", error.code()).c_str()).GetCStr());
        }
        blockSize = std::max(blockSize, stream->GetReadSize());
        std::weak_ptr<Implementation> weak = weak_from_this();
        stream->SetReadCompletion([weak](const boost::system::error_code& error, std::size_t bytes) {
            if (std::shared_ptr<Implementation> self = weak.lock())
                self->OnRead(error, bytes);
        });
        stream->SetReadableCompletion([weak](const boost::system::error_code& error) {
            if (std::shared_ptr<Implementation> self = weak.lock())
                self->OnReadable(error);
        });
        stream->SetWriteCompletion(
            [weak](const boost::system::error_code& error, Io::BlockReference* blocks, std::size_t count) {
                if (std::shared_ptr<Implementation> self = weak.lock())
                    self->OnWritten(error, blocks, count);
            });
    }
    // Registered last: nothing that follows can fail, so the registry takes the pools only on success.
    m_pools = &ConnectionPools::Create(*registry, blockSize, DATA_QUEUE_LIMIT, isReadingConnection);
    m_registry = registry;
    m_stream = stream;
    m_isReadingConnection = isReadingConnection;
    SetSignal(signal);
    std::weak_ptr<Implementation> weak = shared_from_this();
    m_idleTimer.Attach(proactor.GetIoContext(), [weak](const IdleTimer::Step& step) {
        if (std::shared_ptr<Implementation> self = weak.lock()) {
            UniqueLock lock(self->m_mutex);
            step(self->m_idleTimer, lock);
        }
    });
    m_proactor = &proactor;
    m_life = Life::Open;
}

// A peer that stops in the middle of a handshake or a proxy that never answers would otherwise hold the
// connection, and the tunnel's other connections, for good.
void Connection::Implementation::WatchSetup(unsigned seconds)
{
    UniqueLock lock(m_mutex);
    if (m_setup != SetupState::Pending || !IsOpen())
        return;
    m_proactor->Post([self = shared_from_this(), seconds] {
        UniqueLock lock(self->m_mutex);
        if (self->m_setup != SetupState::Pending || !self->IsOpen())
            return;
        boost::asio::steady_timer& timer = self->GetSetupTimer();
        timer.expires_after(seconds * GetEngineTimings().openTimeoutUnit);
        std::weak_ptr<Implementation> weak = self;
        timer.async_wait([weak, seconds](const boost::system::error_code& error) {
            if (std::shared_ptr<Implementation> self = weak.lock())
                self->OnSetupTimer(error, seconds);
        });
    });
}

void Connection::Implementation::OnSetupTimer(const boost::system::error_code& error, unsigned seconds)
{
    if (error == boost::asio::error::operation_aborted)
        return;
    UniqueLock lock(m_mutex);
    // The owner goes on this thread only, so it outlives the call below.
    Connection* owner = m_owner;
    if (m_setup != SetupState::Pending || !IsOpen() || owner == nullptr)
        return;
    lock.unlock();
    owner->CancelSetup(ConvertString(
        FormatText("Connection %2% set-up did not complete within %1% seconds.", seconds, m_connectionId).c_str())
                           .GetCStr());
}

boost::asio::steady_timer& Connection::Implementation::GetSetupTimer()
{
    if (!m_setupTimer)
        m_setupTimer.reset(new boost::asio::steady_timer(m_proactor->GetIoContext()));
    return *m_setupTimer;
}

void Connection::Implementation::CompleteSetup()
{
    SharedPtr<ConnectionSignal> signal;
    {
        UniqueLock lock(m_mutex);
        // A set-up cancelled (by its time-out) stays cancelled.
        if (m_setup == SetupState::Failed)
            return;
        m_setup = SetupState::Succeeded;
        if (IsOpen())
            m_proactor->Post([self = shared_from_this()] {
                // Gone rather than cancelled: an established connection keeps no timer it does not need.
                UniqueLock lock(self->m_mutex);
                self->m_setupTimer.reset();
            });
        ArmIdleTimer();
        signal = m_signal;
    }
    m_ruleEndpointAddress->StatConnectionSetupCompleting();
    if (signal)
        signal->OnConnectionSetupCompleted(m_connectionId);
}

void Connection::Implementation::CancelSetup(const BasicString<wchar_t>& reason)
{
    UniqueLock lock(m_mutex);
    m_setup = SetupState::Failed;
    ArmIdleTimer();
    m_ruleEndpointAddress->StatConnectionSetupCanceling(reason);
    AppendDebugFormatted(GetLog(), "Setup for connection %1% has been canceled - connection will be closed.",
                         m_connectionId);
    if (!IsOpen() || !m_signal)
        return;
    SharedPtr<ConnectionSignal> signal = TakeSignal();
    lock.unlock();
    signal->OnConnectionClose(m_connectionId);
}

bool Connection::Implementation::IsSetupCompleted() const
{
    UniqueLock lock(m_mutex);
    return m_setup == SetupState::Succeeded;
}

bool Connection::Implementation::IsSetupFailed() const
{
    UniqueLock lock(m_mutex);
    return m_setup == SetupState::Failed;
}

bool Connection::Implementation::IsHandleTakenOver() const
{
    UniqueLock lock(m_mutex);
    return m_stream && m_stream->IsHandleTakenOver();
}

void Connection::Implementation::StartReadRemote()
{
    UniqueLock lock(m_mutex);
    if (m_isReading)
        return;
    if (m_life != Life::Flushing)
        StartRead();
    m_isReading = true;
}

void Connection::Implementation::StopReadRemote()
{
    UniqueLock lock(m_mutex);
    m_isReading = false;
}

// A handshake reads answer by answer, and flow control's limit holds even when every block comes full.
std::size_t Connection::Implementation::GetReadBlockCount() const
{
    if (!m_isReadingConnection || m_setup != SetupState::Succeeded)
        return 1;
    return std::min(m_flow.GetRoom(), m_readBlockCount);
}

void Connection::Implementation::StartRead()
{
    if (!m_stream || !IsOpen() || m_isReadPending)
        return;
    // A read that came back full left more behind: the next one reads into blocks at once. Any other
    // waits until there is something to read and takes its blocks only then, so an idle connection
    // holds none; a busy one keeps the blocks its last read left empty for the next.
    const bool readsAtOnce = m_wasLastReadFull;
    m_isWaitingReadable = !readsAtOnce;
    if (readsAtOnce)
        TakeReadBlocks();
    else
        TrimWhenIdle();
    m_isReadPending = true;
    if (m_proactor->IsProactorThread()) {
        IssueRead(readsAtOnce);
        return;
    }
    m_proactor->Post([self = shared_from_this(), readsAtOnce] {
        UniqueLock lock(self->m_mutex);
        self->IssueRead(readsAtOnce);
    });
}

void Connection::Implementation::TakeReadBlocks()
{
    // A read needs one block, and takes further ones only while the pools have them.
    const std::size_t wanted = GetReadBlockCount();
    m_readBlocks.reserve(wanted);
    if (m_readBlocks.empty()) {
        ACE_Message_Block* block = m_pools->TryAllocate();
        m_readBlocks.push_back(block != nullptr ? block : m_pools->Allocate());
    }
    while (m_readBlocks.size() < wanted) {
        ACE_Message_Block* block = m_pools->TryAllocate();
        if (block == nullptr)
            break;
        m_readBlocks.push_back(block);
    }
}

void Connection::Implementation::ReleaseReadBlocks()
{
    for (ACE_Message_Block* block : m_readBlocks)
        block->release();
    std::vector<ACE_Message_Block*>().swap(m_readBlocks);
}

void Connection::Implementation::TrimWhenIdle()
{
    if (!m_isWaitingReadable || m_flow.GetQueued() > 0)
        return;
    ReleaseReadBlocks();
    m_pools->Trim();
}

void Connection::Implementation::IssueRead(bool readsAtOnce)
{
    if (!IsOpen()) {
        m_isReadPending = false;
        return;
    }
    if (readsAtOnce)
        ReadIntoBlocks();
    else
        m_stream->WaitReadable();
}

void Connection::Implementation::ReadIntoBlocks()
{
    Io::AsyncStream::ReadBuffers buffers;
    m_offeredReadBlocks = std::min(m_readBlocks.size(), GetReadBlockCount());
    for (std::size_t i = 0; i < m_offeredReadBlocks; ++i)
        buffers.push_back(boost::asio::buffer(m_readBlocks[i]->wr_ptr(), m_readBlocks[i]->space()));
    m_stream->Read(buffers);
}

void Connection::Implementation::OnReadable(const boost::system::error_code& error)
{
    UniqueLock lock(m_mutex);
    m_isWaitingReadable = false;
    if (error || !IsOpen()) {
        m_isReadPending = false;
        OnReadCompleted(lock, error ? error : boost::asio::error::operation_aborted, 0);
        return;
    }
    try {
        TakeReadBlocks();
    } catch (const LocalException& exception) {
        m_isReadPending = false;
        GetLog().AppendError(ConvertString(exception.GetWhat()).GetCStr());
        Close(lock);
        return;
    }
    // The bytes are there: the read completes at once.
    ReadIntoBlocks();
}

void Connection::Implementation::OnRead(const boost::system::error_code& error, std::size_t bytes)
{
    UniqueLock lock(m_mutex);
    m_isReadPending = false;
    if (!OnReadCompleted(lock, error, bytes))
        return;
    // A write connection reads only to notice a close; what it read is dropped, and its block is read
    // into again.
    if (m_life == Life::Open)
        StartRead();
}

bool Connection::Implementation::OnReadCompleted(UniqueLock& lock, const boost::system::error_code& error,
                                                 std::size_t bytes)
{
    Singletons::LogPolicy& log = GetLog();
    if (error == boost::asio::error::operation_aborted) {
        Close(lock);
        return false;
    }
    if (error == boost::asio::error::eof) {
        if (m_life == Life::Open)
            AppendDebugFormatted(log, "Connection %1% closed by remote side.", m_connectionId);
        Close(lock);
        return false;
    }
    if (error && m_registry)
        m_registry->MarkReset();
    if (IsLostConnection(error)) {
        AppendDebugFormatted(log, "Read operation has been canceled for connection %1%, closing connection... ",
                             m_connectionId);
        Close(lock);
        return false;
    }
    if (error) {
        if (log.IsSystemErrorsRegistrationOn())
            log.AppendSystemError(FormatText(
                "Connection %3% read operation completes with error: %1% (%2%), closing connection...",
                GetErrorText(error.value()), error.value(), m_connectionId));
        Close(lock);
        return false;
    }
    if (!m_isReadingConnection)
        return true;
    HandleReadBlocks(lock, bytes);
    return false;
}

void Connection::Implementation::HandleReadBlocks(UniqueLock& lock, std::size_t bytes)
{
    // The headers of the blocks this read filled are cold by the time it completes: ask for them together.
    const std::size_t touched = std::min(m_offeredReadBlocks, bytes / BLOCK_SIZE + 1);
    for (std::size_t i = 0; i < touched; ++i)
        ConnectionPools::Prefetch(m_readBlocks[i]);
    // The bytes fill the blocks in order; each filled block goes on by itself.
    FilledBlocks filled;
    while (bytes > 0) {
        ACE_Message_Block* block = m_readBlocks[filled.size()];
        const std::size_t size = std::min(bytes, block->space());
        block->wr_ptr(size);
        bytes -= size;
        filled.push_back(block);
    }
    m_readBlocks.erase(m_readBlocks.begin(), m_readBlocks.begin() + std::ptrdiff_t(filled.size()));
    const bool isFull =
        !filled.empty() && filled.size() == m_offeredReadBlocks && filled.back()->space() == 0;
    // A read that ends a message just past a full one keeps the count: the next message of that size then
    // comes in one read instead of two. Only a second short read in a row lets the count fall.
    if (isFull)
        m_readBlockCount = std::min(2 * m_readBlockCount, m_stream->GetReadBlockCount());
    else if (!m_wasLastReadFull)
        m_readBlockCount = std::max<std::size_t>(1, filled.size());
    m_wasLastReadFull = isFull;
    std::size_t next = 0;
    // The writes these blocks cause start once all of them went on, before the next read.
    Io::WriteBatch writes;
    try {
        if (m_life == Life::Open) {
            // No connection lock is held while the blocks travel to the opposite side, whose write takes
            // that side's lock: so the two directions can never take two locks in opposite orders. The
            // owner goes on this thread only, so it outlives the hand-over; a close stops it between blocks.
            Connection* owner = m_owner;
            // Blocks that reach a signal are activity; without one they are dropped and are none.
            if (m_signal)
                ArmIdleTimer();
            HandOver handOver(*this, m_signal, m_signalChanges);
            lock.unlock();
            while (next < filled.size() && m_life == Life::Open) {
                UniqueMessageBlockHolder holder(filled[next++]);
                owner->ReadRemote(holder);
            }
            lock.lock();
        }
        writes.Flush();
        if (m_isReading && m_life == Life::Open)
            FollowFlowControl(m_flow.Check());
    } catch (const LocalException& exception) {
        if (!lock.owns_lock())
            lock.lock();
        GetLog().AppendError(ConvertString(exception.GetWhat()).GetCStr());
        Close(lock);
    }
    // What is left once the connection closed or flushes is dropped.
    for (; next < filled.size(); ++next)
        filled[next]->release();
}

void Connection::Implementation::PassToTunnel(MessageBlock& block)
{
    if (block.GetUnreadDataSize() == 0)
        return;
    SharedPtr<ConnectionSignal> signal;
    ConnectionSignal* target = nullptr;
    const HandOver* handOver = t_handOver;
    if (handOver != nullptr && handOver->connection == this && handOver->signalChanges == m_signalChanges) {
        // A block of the read this thread hands over, to the signal it was read for: the read touched the
        // idle timer for all of them.
        if (!IsOpen())
            return;
        target = handOver->signal.Get();
    } else {
        handOver = nullptr;
        UniqueLock lock(m_mutex);
        if (!IsOpen() || !m_signal)
            return;
        ArmIdleTimer();
        signal = m_signal;
        target = signal.Get();
    }
    if (target == nullptr)
        return;
    target->OnNewMessageBlock(block);
    // Only engine blocks come back through a write completion, so only they are counted.
    if (!block.IsAddedToQueue() || !block.IsTunnelMessage())
        return;
    if (handOver != nullptr)
        ++handOver->queued;
    else
        m_flow.Queued();
}

void Connection::Implementation::FollowFlowControl(FlowControl::Answer answer)
{
    if (answer == FlowControl::ANSWER_SUSPEND)
        AppendDebugFormatted(GetLog(),
                             "Data queue memory size is %1% bytes, data read from connection %2% will be suspended.",
                             m_flow.GetQueued() * BLOCK_SIZE, m_connectionId);
    else if (answer == FlowControl::ANSWER_RESUME)
        AppendDebugFormatted(GetLog(),
                             "Data queue memory size is %1% bytes, data read from connection %2% will be resumed.",
                             m_flow.GetQueued() * BLOCK_SIZE, m_connectionId);
    if (!m_flow.IsSuspended())
        StartRead();
}

void Connection::Implementation::OnMessageBlocksSent(const MessageBlock* const* blocks, std::size_t count)
{
    std::size_t engineBlocks = 0;
    for (std::size_t i = 0; i < count; ++i)
        engineBlocks += blocks[i]->IsTunnelMessage() ? 1 : 0;
    if (engineBlocks == 0)
        return;
    UniqueLock lock(m_mutex);
    const bool mayResume = m_isReading && m_life == Life::Open;
    // A reader that may resume counts block by block, so that it resumes at the very block that takes its
    // queue below half, as the queue size it logs then shows.
    while (engineBlocks > 0) {
        const std::size_t step = mayResume && m_flow.IsSuspended() ? 1 : engineBlocks;
        engineBlocks -= step;
        if (m_flow.Sent(step, mayResume) == FlowControl::ANSWER_RESUME)
            FollowFlowControl(FlowControl::ANSWER_RESUME);
    }
    // The last block out has come back to a connection that waits for bytes.
    TrimWhenIdle();
}

DataTransferCommand Connection::Implementation::WriteDirectly(MessageBlock& block)
{
    UniqueLock lock(m_mutex);
    if (!IsOpen() || !m_stream)
        throw LogicalException(L"Could not send data in connection, which does not opened");
    ArmIdleTimer();
    QueueWrite(TakeWriteReference(block, m_proactor->IsProactorThread()));
    ++m_pendingWrites;
    block.MarkAsAddedToQueue();
    return DATA_TRANSFER_COMMAND_SEND;
}

void Connection::Implementation::QueueWrite(Io::BlockReference block)
{
    // The stream is driven from the proactor thread only; writes from elsewhere travel there, and writes
    // that follow them wait their turn so that the order holds.
    if (m_postedWrites == 0 && m_proactor->IsProactorThread()) {
        m_stream->Write(std::move(block));
        return;
    }
    ++m_postedWrites;
    m_proactor->Post([self = shared_from_this(), block = std::move(block)]() mutable {
        UniqueLock lock(self->m_mutex);
        --self->m_postedWrites;
        self->m_stream->Write(std::move(block));
    });
}

// One call for all the blocks of one write: one look at the owner and one lock, however many blocks.
void Connection::Implementation::OnWritten(const boost::system::error_code& error, Io::BlockReference* blocks,
                                           std::size_t count)
{
    UniqueLock lock(m_mutex);
    m_pendingWrites -= count;
    // Flushing, or closed while flushing: the last write lets the implementation go.
    if (m_flushingReference) {
        if (m_pendingWrites == 0)
            ScheduleDeletion();
        return;
    }
    if (m_life != Life::Open)
        return;
    try {
        // A failed block has left the queue too: the reader's count goes down either way. The reader
        // takes its own lock, so this one is released first.
        SharedPtr<ConnectionSignal> signal = m_signal;
        lock.unlock();
        if (signal)
            ReportSent(*signal, blocks, count);
    } catch (const LocalException& exception) {
        lock.lock();
        GetLog().AppendError(ConvertString(exception.GetWhat()).GetCStr());
        Close(lock);
        return;
    }
    if (!error || error == boost::asio::error::operation_aborted)
        return;
    m_registry->MarkReset();
    const std::string text = FormatError("Could not write data into stream: %1% (%2%)", error);
    if (IsResetOnWrite(error))
        GetLog().AppendDebug(text);
    else
        GetLog().AppendSystemError(text);
    lock.lock();
    Close(lock);
}

void Connection::Implementation::ResetIdleTimeout(unsigned seconds)
{
    if (seconds != 0)
        AppendDebugFormatted(GetLog(), "Setting idle timeout %1% seconds for connection %2%...", seconds,
                             m_connectionId);
    else
        AppendDebugFormatted(GetLog(), "Disabling idle timeout for connection %1%...", m_connectionId);
    UniqueLock lock(m_mutex);
    m_idleTimer.Set(seconds);
    ArmIdleTimer();
}

void Connection::Implementation::ArmIdleTimer()
{
    if (m_setup != SetupState::Pending && m_life == Life::Open)
        m_idleTimer.Touch();
}

void Connection::Implementation::OnIdleTimeout(UniqueLock& lock)
{
    if (m_life != Life::Open)
        return;
    if (m_owner->OnIdleTimeout()) {
        ArmIdleTimer();
        return;
    }
    AppendDebugFormatted(GetLog(), "Closing connection %1% by idle timeout...", m_connectionId);
    Close(lock);
}

void Connection::Implementation::SetForceClosingMode()
{
    UniqueLock lock(m_mutex);
    m_isForceClosing = true;
}

void Connection::Implementation::Close(UniqueLock& lock)
{
    if (!IsOpen())
        return;
    m_idleTimer.Cancel();
    if (m_setupTimer)
        m_setupTimer->cancel();
    m_life = Life::Closed;
    if (m_stream)
        CloseStream();
    SharedPtr<ConnectionSignal> signal = TakeSignal();
    lock.unlock();
    if (signal)
        signal->OnConnectionClose(m_connectionId);
}

void Connection::Implementation::Release(std::shared_ptr<Implementation> self)
{
    UniqueLock lock(self->m_mutex);
    self->m_owner = nullptr;
    if (!self->IsOpen()) {
        lock.unlock();
        self->Delete();
        return;
    }
    if (self->m_pendingWrites == 0 || self->m_isForceClosing) {
        self->ScheduleDeletion();
        return;
    }
    AppendDebugFormatted(GetLog(), "Flushing connection %1% buffer...", self->m_connectionId);
    self->m_life = Life::Flushing;
    self->m_flushingReference = self;
}

void Connection::Implementation::ScheduleDeletion()
{
    m_life = Life::Closed;
    const Clock::time_point resetDeadline = Clock::now() + GetEngineTimings().resetDeliveryWait;
    m_proactor->Post([self = shared_from_this(), resetDeadline] { self->CloseAndDelete(resetDeadline); });
}

// A reset drops what the peer has not acknowledged yet, so it waits until the bytes written before it
// have arrived, or the wait has run out.
void Connection::Implementation::CloseAndDelete(Clock::time_point resetDeadline)
{
    {
        UniqueLock lock(m_mutex);
        m_idleTimer.Cancel();
        if (m_setupTimer)
            m_setupTimer->cancel();
        if (m_stream && IsReset() && m_stream->GetUnacknowledgedBytes() > 0 && Clock::now() < resetDeadline) {
            boost::asio::steady_timer& timer = GetSetupTimer();
            timer.expires_after(RESET_DELIVERY_POLL);
            timer.async_wait([self = shared_from_this(), resetDeadline](const boost::system::error_code&) {
                self->CloseAndDelete(resetDeadline);
            });
            return;
        }
        if (m_stream)
            CloseStream();
    }
    Delete();
}

bool Connection::Implementation::IsReset() const
{
    return m_registry && m_registry->IsReset();
}

void Connection::Implementation::CloseStream()
{
    if (IsReset())
        m_stream->CloseWithReset();
    else
        m_stream->Close();
}

void Connection::Implementation::Delete()
{
    UniqueLock lock(m_mutex);
    const bool isSetupFinished = m_setup != SetupState::Pending;
    SharedPtr<ConnectionSignal> signal = TakeSignal();
    std::shared_ptr<Implementation> flushingReference = std::move(m_flushingReference);
    lock.unlock();
    if (!isSetupFinished)
        m_ruleEndpointAddress->StatConnectionSetupCanceling();
    if (signal)
        signal->OnConnectionClosed(m_connectionId);
}

} // namespace Korvane
