#pragma once

#include <Korvane/Export.h>

#include <cstddef>

class ACE_Message_Block;

namespace Korvane {

// One block of data on its way through a tunnel. Listeners and module connections read it and may
// replace its contents.
class KORVANE_API MessageBlock
{
public:
    MessageBlock();
    virtual ~MessageBlock();

    virtual const char* GetData() const = 0;
    virtual std::size_t GetUnreadDataSize() const = 0;
    // Replaces the contents by a copy of the bytes.
    virtual void SetData(const char* data, std::size_t size) = 0;
    // Set by a connection that has started writing this block.
    virtual void MarkAsAddedToQueue() = 0;
    virtual bool IsAddedToQueue() const = 0;
    // True when the engine allocated the block's buffer (read buffers and SetData copies).
    virtual bool IsTunnelMessage() const = 0;

private:
    MessageBlock(const MessageBlock&) = delete;
    MessageBlock& operator=(const MessageBlock&) = delete;
};

// The engine's block: owns one ACE message block (a reference to reference-counted data) and releases it
// through the allocators it came from.
class KORVANE_API UniqueMessageBlockHolder final : public MessageBlock
{
public:
    // The ACE user flag that marks data the engine allocated; it travels with every reference to the data.
    static const unsigned long TUNNEL_MESSAGE_FLAG = 0x1000;

    explicit UniqueMessageBlockHolder(ACE_Message_Block* block);
    ~UniqueMessageBlockHolder() override;

    const char* GetData() const override;
    std::size_t GetUnreadDataSize() const override;
    void SetData(const char* data, std::size_t size) override;
    void MarkAsAddedToQueue() override;
    bool IsAddedToQueue() const override;
    bool IsTunnelMessage() const override;

    ACE_Message_Block* GetAceBlock() const { return m_block; }

private:
    ACE_Message_Block* m_block;
    bool m_isAddedToQueue;
};

} // namespace Korvane
