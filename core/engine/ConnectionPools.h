#pragma once

#include "engine/BlockPool.h"

#include <cstddef>
#include <memory>

class ACE_Message_Block;

namespace Korvane {

class TunnelBuffer;

// The three pools of one connection's read blocks: message-block headers, data-block headers and
// buffers. They live in the tunnel's registry, which outlives every block taken from them.
class ConnectionPools
{
public:
    // A reading connection may have `queueLimit` blocks queued on the other side and one being read.
    static ConnectionPools& Create(TunnelBuffer& registry, std::size_t blockSize, std::size_t queueLimit,
                                   bool isReadingConnection);

    // A block of the buffer size marked as engine-allocated; throws SystemException when a pool is empty.
    ACE_Message_Block* Allocate();
    // The same, or null when a pool is empty.
    ACE_Message_Block* TryAllocate();

private:
    ConnectionPools(BlockPool& messageHeaders, BlockPool& dataHeaders, BlockPool& buffers);
    ACE_Message_Block* Construct(void* header);

    BlockPool& m_messageHeaders;
    BlockPool& m_dataHeaders;
    BlockPool& m_buffers;
};

} // namespace Korvane
