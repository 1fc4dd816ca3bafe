/*
 * Counts references to the data behind ACE message blocks. Share adds one to an existing data
 * block, while Copy makes a new block that starts with one; the destructor, or a move assignment
 * that overwrites the reference, gives it back.
 */
#include "engine/io/BlockReference.h"

#include <Korvane/Exceptions.h>

#include <ace/Malloc_Base.h>
#include <ace/Message_Block.h>

#include <cstring>
#include <new>
#include <utility>

namespace Korvane {
namespace Io {

BlockReference BlockReference::Share(const ACE_Message_Block& block)
{
    ACE_Data_Block* data = block.data_block();
    // Read position and length are captured now, so later moves of the block's read pointer do not
    // change what is written.
    return BlockReference(data->duplicate(), block.rd_ptr(), block.length(),
                          (data->flags() & UniqueMessageBlockHolder::TUNNEL_MESSAGE_FLAG) != 0);
}

BlockReference BlockReference::Copy(const char* data, std::size_t size, bool isTunnelMessage)
{
    // Made through the allocator its release gives it back to, as ACE makes its own.
    ACE_Allocator* allocator = ACE_Allocator::instance();
    void* memory = allocator->malloc(sizeof(ACE_Data_Block));
    if (memory == nullptr)
        throw InsufficientMemoryException(L"Insufficient message block memory");
    ACE_Data_Block* copy = new (memory) ACE_Data_Block(
        size, ACE_Message_Block::MB_DATA, nullptr, allocator, nullptr,
        isTunnelMessage ? UniqueMessageBlockHolder::TUNNEL_MESSAGE_FLAG : 0, allocator);
    // ACE leaves a null base when the buffer allocation fails; release then returns the header
    // made above.
    if (size > 0 && copy->base() == nullptr) {
        copy->release();
        throw InsufficientMemoryException(L"Insufficient message block memory");
    }
    if (size > 0)
        std::memcpy(copy->base(), data, size);
    return BlockReference(copy, copy->base(), size, isTunnelMessage);
}

BlockReference::BlockReference(BlockReference&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_bytes(other.m_bytes), m_size(other.m_size),
      m_isTunnelMessage(other.m_isTunnelMessage)
{
}

BlockReference& BlockReference::operator=(BlockReference&& other) noexcept
{
    // Without this check a self-assignment would release the very reference it is meant to keep.
    if (this != &other) {
        if (m_data != nullptr)
            m_data->release();
        m_data = std::exchange(other.m_data, nullptr);
        m_bytes = other.m_bytes;
        m_size = other.m_size;
        m_isTunnelMessage = other.m_isTunnelMessage;
    }
    return *this;
}

BlockReference::~BlockReference()
{
    if (m_data != nullptr)
        m_data->release();
}

void SentBlock::SetData(const char*, std::size_t)
{
    throw LogicalException(L"Could not change a block that has been sent");
}

} // namespace Io
} // namespace Korvane
