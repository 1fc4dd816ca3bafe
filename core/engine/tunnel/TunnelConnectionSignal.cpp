/*
 * Passes the reports of one side's connections on to the slots connected for them. Only a new
 * block gets an answer back, which can stop the chain or remove the tunnel. The signal shares
 * ownership of the core but holds the tunnel by plain reference, so removal goes through the core.
 */
#include "engine/tunnel/TunnelConnectionSignal.h"

#include "engine/tunnel/TunnelCore.h"

namespace Korvane {

TunnelConnectionSignal::TunnelConnectionSignal(std::shared_ptr<TunnelCore> core, Tunnel& tunnel)
    : m_core(std::move(core)), m_tunnel(tunnel)
{
}

TunnelConnectionSignal::~TunnelConnectionSignal() = default;

void TunnelConnectionSignal::OnConnectionSetupCompleted(uint64_t connectionId)
{
    m_setupCompleted.CallAll(connectionId);
}

DataTransferCommand TunnelConnectionSignal::OnNewMessageBlock(MessageBlock& block)
{
    // Stays SEND when no slot is connected. If a listener answers SEND and the next slot CLOSE,
    // later slots are skipped, the tunnel is removed and CLOSE is returned.
    DataTransferCommand result = DATA_TRANSFER_COMMAND_SEND;
    m_newMessageBlock.ForEach([&](const NewMessageBlock::Slot& slot) {
        result = slot(block);
        return result == DATA_TRANSFER_COMMAND_SEND;
    });
    if (result == DATA_TRANSFER_COMMAND_CLOSE)
        m_core->RemoveTunnel();
    return result;
}

void TunnelConnectionSignal::OnMessageBlocksSent(const MessageBlock* const* blocks, std::size_t count)
{
    m_messageBlocksSent.CallAll(blocks, count);
}

void TunnelConnectionSignal::OnConnectionClose(uint64_t connectionId)
{
    m_connectionClose.CallAll(connectionId);
}

void TunnelConnectionSignal::OnConnectionClosed(uint64_t connectionId)
{
    m_connectionClosed.CallAll(connectionId);
}

Tunnel& TunnelConnectionSignal::GetTunnel()
{
    return m_tunnel;
}

const Tunnel& TunnelConnectionSignal::GetTunnel() const
{
    return m_tunnel;
}

void TunnelConnectionSignal::ConnectSetupCompleted(ConnectionEvent::Slot slot)
{
    m_setupCompleted.Connect(std::move(slot));
}

void TunnelConnectionSignal::ConnectNewMessageBlock(NewMessageBlock::Slot slot)
{
    m_newMessageBlock.Connect(std::move(slot));
}

void TunnelConnectionSignal::ConnectConnectionClose(ConnectionEvent::Slot slot)
{
    m_connectionClose.Connect(std::move(slot));
}

void TunnelConnectionSignal::ConnectConnectionClosed(ConnectionEvent::Slot slot)
{
    m_connectionClosed.Connect(std::move(slot));
}

void TunnelConnectionSignal::ConnectMessageBlocksSent(MessageBlocksSent::Slot slot)
{
    m_messageBlocksSent.Connect(std::move(slot));
}

void TunnelConnectionSignal::DisconnectDataSlots()
{
    // Does not wait for a call in progress: a slot already entered runs to its end. The slots and
    // what they captured stay in memory until the signal itself is destroyed.
    m_setupCompleted.DisconnectAll();
    m_newMessageBlock.DisconnectAll();
    m_messageBlocksSent.DisconnectAll();
}

void TunnelConnectionSignal::DisconnectAll()
{
    DisconnectDataSlots();
    m_connectionClose.DisconnectAll();
    m_connectionClosed.DisconnectAll();
}

} // namespace Korvane
