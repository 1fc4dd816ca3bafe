#include "engine/ConnectionPools.h"

#include "engine/TunnelBuffer.h"

#include <Korvane/Exceptions.h>
#include <Korvane/MessageBlock.h>

#include <ace/Message_Block.h>

#include <cstddef>
#include <new>
#include <vector>

namespace Korvane {

namespace {

constexpr std::size_t RoundUp(std::size_t size)
{
    return (size + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
}

// Where the parts of a block lie in its chunk. The data block comes first: its release returns the chunk
// by the data block's address.
const std::size_t MESSAGE_BLOCK_OFFSET = RoundUp(sizeof(ACE_Data_Block));
const std::size_t BYTES_OFFSET = MESSAGE_BLOCK_OFFSET + RoundUp(sizeof(ACE_Message_Block));

// The allocator of a message block inside a chunk: its release only ends it, and the chunk goes with the
// data block's last reference. It makes no message blocks of its own.
class EmbeddedMessageBlocks : public ACE_New_Allocator
{
public:
    void* malloc(std::size_t) override { return nullptr; }
    void* calloc(std::size_t, char) override { return nullptr; }
    void* calloc(std::size_t, std::size_t, char) override { return nullptr; }
    void free(void*) override {}
};

EmbeddedMessageBlocks& GetEmbeddedMessageBlocks()
{
    static EmbeddedMessageBlocks allocator;
    return allocator;
}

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
    const std::size_t blocks = isReadingConnection ? queueLimit : 1;
    std::unique_ptr<BlockPool> blockPool(new BlockPool(BYTES_OFFSET + blockSize, blocks));
    std::unique_ptr<ConnectionPools> pools(new ConnectionPools(*blockPool, blockSize));
    ConnectionPools& result = *pools;
    std::vector<std::unique_ptr<ACE_Allocator>> allocators;
    allocators.push_back(std::move(blockPool));
    allocators.emplace_back(new PoolsHolder(std::move(pools)));
    registry.Add(allocators);
    return result;
}

void ConnectionPools::Prefetch(const ACE_Message_Block* block)
{
    const char* chunk = reinterpret_cast<const char*>(block) - MESSAGE_BLOCK_OFFSET;
    for (std::size_t offset = 0; offset < BYTES_OFFSET; offset += 64)
        __builtin_prefetch(chunk + offset, 1);
}

ConnectionPools::ConnectionPools(BlockPool& blocks, std::size_t blockSize)
    : m_blocks(blocks), m_blockSize(blockSize)
{
}

ACE_Message_Block* ConnectionPools::Allocate()
{
    if (!m_blocks.CanAllocate())
        throw SystemException(
            L"Could not allocate new buffer for message block - insufficient internal memory buffer (internal error)");
    void* chunk = m_blocks.malloc(m_blocks.GetChunkSize());
    if (chunk == nullptr)
        throw SystemException(
            L"Could not allocate new message block - insufficient internal memory buffer (internal error)");
    return Construct(chunk);
}

ACE_Message_Block* ConnectionPools::TryAllocate()
{
    void* chunk = m_blocks.malloc(m_blocks.GetChunkSize());
    return chunk != nullptr ? Construct(chunk) : nullptr;
}

ACE_Message_Block* ConnectionPools::Construct(void* chunk)
{
    char* base = static_cast<char*>(chunk);
    // No locking strategy: references are counted on the proactor thread only (see the write reference).
    ACE_Data_Block* data = new (base) ACE_Data_Block(
        m_blockSize, ACE_Message_Block::MB_DATA, base + BYTES_OFFSET, nullptr, nullptr,
        ACE_Message_Block::DONT_DELETE | UniqueMessageBlockHolder::TUNNEL_MESSAGE_FLAG, &m_blocks);
    return new (base + MESSAGE_BLOCK_OFFSET) ACE_Message_Block(data, 0, &GetEmbeddedMessageBlocks());
}

} // namespace Korvane
