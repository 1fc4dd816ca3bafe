#include "engine/tunnel/TunnelConnectionSignal.h"

#include "engine/tunnel/TunnelCore.h"
#include "engine/worker/WorkerImplementation.h"

namespace Korvane {

void TunnelConnectionSignal::MessageBlockHandlingCombiner::RemoveTunnel() const
{
    m_core->GetWorker().RemoveTunnel(m_core->GetId(), false);
}

TunnelConnectionSignal::TunnelConnectionSignal(std::shared_ptr<TunnelCore> core, Tunnel& tunnel)
    : m_tunnel(tunnel), m_newMessageBlock(MessageBlockHandlingCombiner(std::move(core)))
{
}

TunnelConnectionSignal::~TunnelConnectionSignal() = default;

void TunnelConnectionSignal::OnConnectionSetupCompleted(uint64_t connectionId)
{
    m_setupCompleted(connectionId);
}

DataTransferCommand TunnelConnectionSignal::OnNewMessageBlock(MessageBlock& block)
{
    return m_newMessageBlock(block);
}

void TunnelConnectionSignal::OnMessageBlockSent(const MessageBlock& block)
{
    m_messageBlockSent(block);
}

void TunnelConnectionSignal::OnConnectionClose(uint64_t connectionId)
{
    m_connectionClose(connectionId);
}

void TunnelConnectionSignal::OnConnectionClosed(uint64_t connectionId)
{
    m_connectionClosed(connectionId);
}

Tunnel& TunnelConnectionSignal::GetTunnel()
{
    return m_tunnel;
}

const Tunnel& TunnelConnectionSignal::GetTunnel() const
{
    return m_tunnel;
}

void TunnelConnectionSignal::ConnectSetupCompleted(const ConnectionEvent::slot_type& slot)
{
    m_setupCompleted.connect(slot);
}

void TunnelConnectionSignal::ConnectNewMessageBlock(const NewMessageBlock::slot_type& slot)
{
    m_newMessageBlock.connect(slot);
}

void TunnelConnectionSignal::ConnectConnectionClose(const ConnectionEvent::slot_type& slot)
{
    m_connectionClose.connect(slot);
}

void TunnelConnectionSignal::ConnectConnectionClosed(const ConnectionEvent::slot_type& slot)
{
    m_connectionClosed.connect(slot);
}

void TunnelConnectionSignal::ConnectMessageBlockSent(const MessageBlockSent::slot_type& slot)
{
    m_messageBlockSent.connect(slot);
}

void TunnelConnectionSignal::DisconnectDataSlots()
{
    m_setupCompleted.disconnect_all_slots();
    m_newMessageBlock.disconnect_all_slots();
    m_messageBlockSent.disconnect_all_slots();
}

void TunnelConnectionSignal::DisconnectAll()
{
    DisconnectDataSlots();
    m_connectionClose.disconnect_all_slots();
    m_connectionClosed.disconnect_all_slots();
}

} // namespace Korvane
