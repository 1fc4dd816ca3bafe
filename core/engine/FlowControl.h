#pragma once

#include <Korvane/Export.h>

#include <atomic>
#include <cstddef>

namespace Korvane {

// Flow control of one reading connection: counts its blocks that the other side has queued and not yet
// written, and says when reading must stop and when it may go on. Reading stops at the limit and goes on
// only below half of it, so that it does not stop and start on every block.
// Queued may come from any thread without a lock; every other call comes with the connection's lock held,
// so that a suspension and the resumption that ends it cannot pass each other.
class KORVANE_API FlowControl
{
public:
    enum Answer { ANSWER_NOTHING, ANSWER_SUSPEND, ANSWER_RESUME };

    explicit FlowControl(long limit) : m_limit(limit) {}

    // `count` more blocks wait on the other side.
    void Queued(std::size_t count = 1) { m_queued += long(count); }
    // `count` of them were written: resume once a suspended connection's queue drained below half the
    // limit. A connection that does not read now (`mayResume` false) stays suspended until its next Check.
    Answer Sent(std::size_t count, bool mayResume);
    // After the blocks of one read went on: suspend once the queue is full, resume as Sent does.
    Answer Check();

    bool IsSuspended() const { return m_isSuspended; }
    // Signed: a write started off the proactor thread may complete before its block was counted.
    long GetQueued() const { return m_queued; }
    // Blocks that may still be queued before reading stops, at least 1.
    std::size_t GetRoom() const;

private:
    const long m_limit;
    std::atomic<long> m_queued{0};
    bool m_isSuspended = false;
};

} // namespace Korvane
