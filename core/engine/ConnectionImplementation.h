#pragma once

#include "engine/FlowControl.h"
#include "engine/IdleTimer.h"
#include "engine/io/AsyncStream.h"

#include <Korvane/Connection.h>
#include <Korvane/ConnectionSignal.h>
#include <Korvane/EndpointAddress.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/container/static_vector.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace Korvane {

namespace Io {
class Proactor;
}
class ConnectionPools;
class TunnelBuffer;

// The data path of one connection. It outlives its owner while writes are pending or completions are
// on their way; it is deleted on the proactor thread once it was open.
class Connection::Implementation : public std::enable_shared_from_this<Connection::Implementation>
{
public:
    static const std::size_t DATA_QUEUE_LIMIT = 1024;

    Implementation(Connection& owner, const RuleEndpoint& ruleEndpoint,
                   SharedPtr<const EndpointAddress> ruleEndpointAddress);
    ~Implementation();

    void Open(SharedPtr<ConnectionSignal> signal, Mode mode);
    // A set-up still running after this many seconds of the open time-out is cancelled.
    void WatchSetup(unsigned seconds);
    void CompleteSetup();
    void CancelSetup(const BasicString<wchar_t>& reason);
    bool IsSetupCompleted() const;
    bool IsSetupFailed() const;
    bool IsHandleTakenOver() const;
    void StartReadRemote();
    void StopReadRemote();
    void PassToTunnel(MessageBlock& block);
    DataTransferCommand WriteDirectly(MessageBlock& block);
    void OnMessageBlocksSent(const MessageBlock* const* blocks, std::size_t count);
    void ResetIdleTimeout(unsigned seconds);
    void SetForceClosingMode();
    // The owner is going: flush, schedule the deletion or delete now.
    static void Release(std::shared_ptr<Implementation> self);

    const RuleEndpoint& GetRuleEndpoint() const { return m_ruleEndpoint; }
    SharedPtr<const EndpointAddress> GetRuleEndpointAddress() const { return m_ruleEndpointAddress; }

    // The owner's reference, taken over by Release.
    std::shared_ptr<Implementation> m_ownerReference;

private:
    typedef std::unique_lock<std::recursive_mutex> UniqueLock;
    typedef std::chrono::steady_clock Clock;
    typedef boost::container::static_vector<ACE_Message_Block*, Io::AsyncStream::MAX_READ_BLOCKS> FilledBlocks;
    enum class SetupState { Pending, Succeeded, Failed };
    // Closed before Open too. A flushing connection that gets closed is closed, and its flushing reference
    // still waits for the last write.
    enum class Life { Closed, Open, Flushing };

    // Set while this thread hands over the blocks of one read of `connection`.
    struct HandOver
    {
        HandOver(Implementation& from, SharedPtr<ConnectionSignal> to, unsigned changes);
        // Counts the blocks the other side queued, at once: one atomic step per read, not per block.
        ~HandOver();
        HandOver(const HandOver&) = delete;
        HandOver& operator=(const HandOver&) = delete;

        Implementation* const connection;
        const SharedPtr<ConnectionSignal> signal;
        // The signal's changes when the hand-over began: a block after a change takes the locked way.
        const unsigned signalChanges;
        // Blocks of this read queued on the other side so far.
        mutable std::size_t queued = 0;

    private:
        const HandOver* const m_previous;
    };
    static thread_local const HandOver* t_handOver;

    // The proactor is attached: completions may still come.
    bool IsOpen() const { return m_life != Life::Closed; }
    // Under the lock: every change of the signal is counted.
    void SetSignal(SharedPtr<ConnectionSignal> signal);
    SharedPtr<ConnectionSignal> TakeSignal();
    std::size_t GetReadBlockCount() const;
    void StartRead();
    void TakeReadBlocks();
    void ReleaseReadBlocks();
    // A connection that waits for bytes with none of its blocks out gives its read blocks and its cached
    // blocks back.
    void TrimWhenIdle();
    void IssueRead(bool readsAtOnce);
    void ReadIntoBlocks();
    void OnReadable(const boost::system::error_code& error);
    void OnRead(const boost::system::error_code& error, std::size_t bytes);
    // True only for bytes a write connection dropped: the caller then starts the next read.
    bool OnReadCompleted(UniqueLock& lock, const boost::system::error_code& error, std::size_t bytes);
    void HandleReadBlocks(UniqueLock& lock, std::size_t bytes);
    // Logs what flow control answered and reads on unless suspended.
    void FollowFlowControl(FlowControl::Answer answer);
    void QueueWrite(Io::BlockReference block);
    void OnWritten(const boost::system::error_code& error, Io::BlockReference* blocks, std::size_t count);
    void OnSetupTimer(const boost::system::error_code& error, unsigned seconds);
    boost::asio::steady_timer& GetSetupTimer();
    void ArmIdleTimer();
    void OnIdleTimeout(UniqueLock& lock);
    void Close(UniqueLock& lock);
    bool IsReset() const;
    void CloseStream();
    void ScheduleDeletion();
    void CloseAndDelete(Clock::time_point resetDeadline);
    void Delete();

    Connection* m_owner;
    const uint64_t m_connectionId;
    const RuleEndpoint& m_ruleEndpoint;
    SharedPtr<const EndpointAddress> m_ruleEndpointAddress;
    SharedPtr<ConnectionSignal> m_signal;
    // Changed under the lock; read without it by the blocks of a hand-over.
    std::atomic<unsigned> m_signalChanges{0};
    std::shared_ptr<Io::AsyncStream> m_stream;
    bool m_isReadingConnection;
    mutable std::recursive_mutex m_mutex;
    bool m_isReading;
    bool m_isReadPending;
    // The next read fills these in order; blocks it leaves empty wait for the one after. Room for them is
    // taken only while the connection reads, so an idle one holds none.
    std::vector<ACE_Message_Block*> m_readBlocks;
    // Blocks the next read offers: doubled while reads come back full, so an idle connection waits on one.
    std::size_t m_readBlockCount;
    bool m_wasLastReadFull;
    std::size_t m_offeredReadBlocks;
    // The pending read waits for bytes without blocks.
    bool m_isWaitingReadable;
    SetupState m_setup;
    // Changed under the lock; read without it between the blocks of one read.
    std::atomic<Life> m_life;
    // The proactor opened on; kept after close for the deferred deletion.
    Io::Proactor* m_proactor;
    // Blocks read here and queued on the other side.
    FlowControl m_flow;
    std::size_t m_pendingWrites;
    // Writes handed to the proactor thread and not yet queued on the stream; later writes follow them.
    std::size_t m_postedWrites;
    std::shared_ptr<TunnelBuffer> m_registry;
    ConnectionPools* m_pools;
    bool m_isForceClosing;
    IdleTimer m_idleTimer;
    // Watches the set-up, and later paces the wait of a reset for the peer's acknowledgements; made when
    // needed, on the proactor thread, and let go once the set-up completed.
    std::unique_ptr<boost::asio::steady_timer> m_setupTimer;
    // Keeps a flushing implementation alive until its last write completes.
    std::shared_ptr<Implementation> m_flushingReference;
};

} // namespace Korvane
