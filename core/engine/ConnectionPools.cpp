#include "engine/ConnectionPools.h"

#include "engine/TunnelBuffer.h"

#include <Korvane/Exceptions.h>
#include <Korvane/MessageBlock.h>

#include <ace/Message_Block.h>

#include <new>
#include <vector>

namespace Korvane {

namespace {

// The pool set itself lives in the registry too, as one more allocator that hands out nothing.
class PoolsHolder : public ACE_New_Allocator
{
public:
    PoolsHolder(std::unique_ptr<ConnectionPools> pools) : m_pools(std::move(pools)) {}

private:
    std::unique_ptr<ConnectionPools> m_pools;
};

} // namespace

ConnectionPools& ConnectionPools::Create(TunnelBuffer& registry, std::size_t blockSize, std::size_t queueLimit,
                                         bool isReadingConnection)
{
    const std::size_t headers = isReadingConnection ? queueLimit + 1 : 2;
    const std::size_t buffers = isReadingConnection ? queueLimit : 1;
    std::unique_ptr<BlockPool> messageHeaders(new BlockPool(sizeof(ACE_Message_Block), headers));
    std::unique_ptr<BlockPool> dataHeaders(new BlockPool(sizeof(ACE_Data_Block), headers));
    std::unique_ptr<BlockPool> bufferPool(new BlockPool(blockSize, buffers));
    std::unique_ptr<ConnectionPools> pools(new ConnectionPools(*messageHeaders, *dataHeaders, *bufferPool));
    ConnectionPools& result = *pools;
    std::vector<std::unique_ptr<ACE_Allocator>> allocators;
    allocators.push_back(std::move(messageHeaders));
    allocators.push_back(std::move(dataHeaders));
    allocators.push_back(std::move(bufferPool));
    allocators.emplace_back(new PoolsHolder(std::move(pools)));
    registry.Add(allocators);
    return result;
}

ConnectionPools::ConnectionPools(BlockPool& messageHeaders, BlockPool& dataHeaders, BlockPool& buffers)
    : m_messageHeaders(messageHeaders), m_dataHeaders(dataHeaders), m_buffers(buffers)
{
}

ACE_Message_Block* ConnectionPools::Allocate()
{
    if (!m_messageHeaders.CanAllocate() || !m_dataHeaders.CanAllocate())
        throw SystemException(
            L"Could not allocate new message block - insufficient internal memory buffer (internal error)");
    if (!m_buffers.CanAllocate())
        throw SystemException(
            L"Could not allocate new buffer for message block - insufficient internal memory buffer (internal error)");
    void* header = m_messageHeaders.malloc(sizeof(ACE_Message_Block));
    if (header == nullptr)
        throw SystemException(
            L"Could not allocate new message block - insufficient internal memory buffer (internal error)");
    ACE_Message_Block* block = Construct(header);
    if (block->data_block() == nullptr || block->base() == nullptr) {
        block->release();
        throw SystemException(
            L"Could not allocate new buffer for message block - insufficient internal memory buffer (internal error)");
    }
    return block;
}

// Without the checks of Allocate: one pool call per part. When a part is missing ACE's block has no data
// block or no buffer, and its release gives back what it got.
ACE_Message_Block* ConnectionPools::TryAllocate()
{
    void* header = m_messageHeaders.malloc(sizeof(ACE_Message_Block));
    if (header == nullptr)
        return nullptr;
    ACE_Message_Block* block = Construct(header);
    if (block->data_block() == nullptr || block->base() == nullptr) {
        block->release();
        return nullptr;
    }
    return block;
}

ACE_Message_Block* ConnectionPools::Construct(void* header)
{
    ACE_Message_Block* block = new (header) ACE_Message_Block(
        m_buffers.GetChunkSize(), ACE_Message_Block::MB_DATA, nullptr, nullptr, &m_buffers, nullptr,
        ACE_DEFAULT_MESSAGE_BLOCK_PRIORITY, ACE_Time_Value::zero, ACE_Time_Value::max_time, &m_dataHeaders,
        &m_messageHeaders);
    if (block->data_block() != nullptr)
        block->set_flags(UniqueMessageBlockHolder::TUNNEL_MESSAGE_FLAG);
    return block;
}

} // namespace Korvane
