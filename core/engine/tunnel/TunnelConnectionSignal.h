#pragma once

#include <Korvane/ConnectionSignal.h>
#include <Korvane/MessageBlock.h>

#include "engine/tunnel/SlotList.h"

#include <memory>

namespace Korvane {

class TunnelCore;

// One direction of a tunnel: what the connections of one side report, and the chain their blocks run
// through (listeners, then the opposite side's send). Connections hold it; it holds the tunnel's core.
class TunnelConnectionSignal : public ConnectionSignal
{
public:
    typedef SlotList<void(uint64_t)> ConnectionEvent;
    typedef SlotList<DataTransferCommand(MessageBlock&)> NewMessageBlock;
    typedef SlotList<void(const MessageBlock* const*, std::size_t)> MessageBlocksSent;

    TunnelConnectionSignal(std::shared_ptr<TunnelCore> core, Tunnel& tunnel);
    ~TunnelConnectionSignal() override;

    void OnConnectionSetupCompleted(uint64_t connectionId) override;
    // Runs the slots in order until one answers other than SEND; CLOSE also removes the tunnel.
    DataTransferCommand OnNewMessageBlock(MessageBlock& block) override;
    void OnMessageBlocksSent(const MessageBlock* const* blocks, std::size_t count) override;
    void OnConnectionClose(uint64_t connectionId) override;
    void OnConnectionClosed(uint64_t connectionId) override;
    // Only valid while the tunnel opens its connections.
    Tunnel& GetTunnel() override;
    const Tunnel& GetTunnel() const override;

    void ConnectSetupCompleted(ConnectionEvent::Slot slot);
    void ConnectNewMessageBlock(NewMessageBlock::Slot slot);
    void ConnectConnectionClose(ConnectionEvent::Slot slot);
    void ConnectConnectionClosed(ConnectionEvent::Slot slot);
    void ConnectMessageBlocksSent(MessageBlocksSent::Slot slot);

    // The close signals stay: connections that are still open report their closure.
    void DisconnectDataSlots();
    void DisconnectAll();

private:
    const std::shared_ptr<TunnelCore> m_core;
    Tunnel& m_tunnel;
    ConnectionEvent m_setupCompleted;
    NewMessageBlock m_newMessageBlock;
    ConnectionEvent m_connectionClose;
    ConnectionEvent m_connectionClosed;
    MessageBlocksSent m_messageBlocksSent;
};

} // namespace Korvane
