#pragma once

#include <Korvane/Export.h>
#include <Korvane/MessageBlock.h>

#include <cstddef>

class ACE_Data_Block;
class ACE_Message_Block;

namespace Korvane {
namespace Io {

// A counted reference to the bytes of a block, without a message block of its own: what a write holds
// from the moment it is queued until it has completed. Move-only; it lets its reference go when it goes.
class KORVANE_API BlockReference
{
public:
    BlockReference() = default;
    // A second reference to the data of `block`, on its unread bytes. ACE counts the references of data
    // without a locking strategy without a lock, so the caller shares a block only on the thread where
    // every reference to it is taken and let go.
    static BlockReference Share(const ACE_Message_Block& block);
    // A new block of its own with a copy of the bytes; `isTunnelMessage` stands for the original's mark.
    // Throws InsufficientMemoryException "Insufficient message block memory".
    static BlockReference Copy(const char* data, std::size_t size, bool isTunnelMessage);

    BlockReference(BlockReference&& other) noexcept;
    BlockReference& operator=(BlockReference&& other) noexcept;
    ~BlockReference();
    BlockReference(const BlockReference&) = delete;
    BlockReference& operator=(const BlockReference&) = delete;

    const char* GetData() const { return m_bytes; }
    std::size_t GetSize() const { return m_size; }
    bool IsTunnelMessage() const { return m_isTunnelMessage; }
    // Asks for the data block's header ahead of the release, so that the releases of one write's blocks
    // wait for memory together instead of one after another.
    void PrefetchRelease() const { __builtin_prefetch(m_data, 1); }

private:
    BlockReference(ACE_Data_Block* data, const char* bytes, std::size_t size, bool isTunnelMessage)
        : m_data(data), m_bytes(bytes), m_size(size), m_isTunnelMessage(isTunnelMessage)
    {
    }

    ACE_Data_Block* m_data = nullptr;
    const char* m_bytes = nullptr;
    std::size_t m_size = 0;
    // Kept here: the header is long out of the cache when a queued block's write completes.
    bool m_isTunnelMessage = false;
};

// A written block as the tunnel's sent notification shows it: its bytes and its mark, read-only.
class SentBlock : public MessageBlock
{
public:
    explicit SentBlock(const BlockReference& reference) : m_reference(reference) {}

    const char* GetData() const override { return m_reference.GetData(); }
    std::size_t GetUnreadDataSize() const override { return m_reference.GetSize(); }
    // A sent block is handed on read-only; this throws LogicalException.
    void SetData(const char* data, std::size_t size) override;
    void MarkAsAddedToQueue() override {}
    bool IsAddedToQueue() const override { return true; }
    bool IsTunnelMessage() const override { return m_reference.IsTunnelMessage(); }

private:
    const BlockReference& m_reference;
};

} // namespace Io
} // namespace Korvane
