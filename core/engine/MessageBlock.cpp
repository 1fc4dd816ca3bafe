/*
 * Holds one reference to an ACE message block, gives access to its unread bytes and can swap it
 * for a freshly allocated block. The queue mark is only a flag kept here; it does not change who
 * releases the block.
 */
#include <Korvane/Exceptions.h>
#include <Korvane/MessageBlock.h>

#include <ace/Message_Block.h>

#include <new>

namespace Korvane {

MessageBlock::MessageBlock() = default;

MessageBlock::~MessageBlock() = default;

UniqueMessageBlockHolder::UniqueMessageBlockHolder(ACE_Message_Block* block)
    : m_block(block), m_isAddedToQueue(false)
{
}

UniqueMessageBlockHolder::~UniqueMessageBlockHolder()
{
    if (m_block != nullptr)
        m_block->release();
}

const char* UniqueMessageBlockHolder::GetData() const
{
    return m_block->rd_ptr();
}

std::size_t UniqueMessageBlockHolder::GetUnreadDataSize() const
{
    return m_block->length();
}

void UniqueMessageBlockHolder::SetData(const char* data, std::size_t size)
{
    // The new block is complete before the old one is released, so a failed allocation leaves the
    // holder unchanged and `data` may point into the old block.
    ACE_Message_Block* block = new (std::nothrow) ACE_Message_Block(size);
    // ACE can return a block object whose buffer allocation failed, which shows as a null base.
    if (block == nullptr || (size > 0 && block->base() == nullptr)) {
        if (block != nullptr)
            block->release();
        throw InsufficientMemoryException(L"Could not allocate new buffer for message block - memory insufficient");
    }
    block->set_flags(TUNNEL_MESSAGE_FLAG);
    block->copy(data, size);
    m_block->release();
    m_block = block;
}

void UniqueMessageBlockHolder::MarkAsAddedToQueue()
{
    m_isAddedToQueue = true;
}

bool UniqueMessageBlockHolder::IsAddedToQueue() const
{
    return m_isAddedToQueue;
}

bool UniqueMessageBlockHolder::IsTunnelMessage() const
{
    return (m_block->flags() & TUNNEL_MESSAGE_FLAG) != 0;
}

} // namespace Korvane
