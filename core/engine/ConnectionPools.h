#pragma once

#include "engine/BlockPool.h"

#include <cstddef>
#include <memory>

class ACE_Message_Block;

namespace Korvane {

class TunnelBuffer;

// The pool of one connection's read blocks. A block is one chunk: its data block, the message block that
// first refers to it and the bytes, so that taking and returning a block costs one pool call each way.
// The pool lives in the tunnel's registry, which outlives every block taken from it.
class ConnectionPools
{
public:
    // A reading connection may have `queueLimit` blocks queued on the other side.
    static ConnectionPools& Create(TunnelBuffer& registry, std::size_t blockSize, std::size_t queueLimit,
                                   bool isReadingConnection);

    // A block of the buffer size marked as engine-allocated; throws SystemException when the pool is empty.
    // Allocate and TryAllocate come with the connection's lock held.
    ACE_Message_Block* Allocate();
    // The same, or null when the pool is empty.
    ACE_Message_Block* TryAllocate();
    // Gives the blocks that came back to the heap: a connection that waits for bytes with none of its
    // blocks out then holds no block memory. With the connection's lock held.
    void Trim() { m_blocks.Trim(); }
    // Asks for the headers of a block of these pools ahead of their use: a read's blocks are out of the
    // cache by the time it completes, and their misses then overlap instead of coming one by one.
    static void Prefetch(const ACE_Message_Block* block);

private:
    ConnectionPools(BlockPool& blocks, std::size_t blockSize);
    ACE_Message_Block* Construct(void* chunk);

    BlockPool& m_blocks;
    const std::size_t m_blockSize;
};

} // namespace Korvane
