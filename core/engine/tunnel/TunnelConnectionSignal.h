#pragma once

#include <Korvane/ConnectionSignal.h>
#include <Korvane/MessageBlock.h>

#include <boost/signals2/signal.hpp>

#include <functional>
#include <memory>

namespace Korvane {

class TunnelCore;

// One direction of a tunnel: what the connections of one side report, and the chain their blocks run
// through (listeners, then the opposite side's send). Connections hold it; it holds the tunnel's core.
class TunnelConnectionSignal : public ConnectionSignal
{
public:
    // Calls the slots in order until one answers other than SEND; CLOSE also removes the tunnel.
    class MessageBlockHandlingCombiner
    {
    public:
        typedef DataTransferCommand result_type;

        explicit MessageBlockHandlingCombiner(std::shared_ptr<TunnelCore> core) : m_core(std::move(core)) {}

        template <typename Iterator>
        DataTransferCommand operator()(Iterator first, Iterator last) const
        {
            DataTransferCommand result = DATA_TRANSFER_COMMAND_SEND;
            for (; first != last && result == DATA_TRANSFER_COMMAND_SEND; ++first)
                result = *first;
            if (result == DATA_TRANSFER_COMMAND_CLOSE)
                RemoveTunnel();
            return result;
        }

    private:
        void RemoveTunnel() const;

        std::shared_ptr<TunnelCore> m_core;
    };

    typedef boost::signals2::signal<void(uint64_t)> ConnectionEvent;
    typedef boost::signals2::signal<DataTransferCommand(MessageBlock&), MessageBlockHandlingCombiner> NewMessageBlock;
    typedef boost::signals2::signal<void(const MessageBlock&)> MessageBlockSent;

    TunnelConnectionSignal(std::shared_ptr<TunnelCore> core, Tunnel& tunnel);
    ~TunnelConnectionSignal() override;

    void OnConnectionSetupCompleted(uint64_t connectionId) override;
    DataTransferCommand OnNewMessageBlock(MessageBlock& block) override;
    void OnMessageBlockSent(const MessageBlock& block) override;
    void OnConnectionClose(uint64_t connectionId) override;
    void OnConnectionClosed(uint64_t connectionId) override;
    // Only valid while the tunnel opens its connections.
    Tunnel& GetTunnel() override;
    const Tunnel& GetTunnel() const override;

    void ConnectSetupCompleted(const ConnectionEvent::slot_type& slot);
    void ConnectNewMessageBlock(const NewMessageBlock::slot_type& slot);
    void ConnectConnectionClose(const ConnectionEvent::slot_type& slot);
    void ConnectConnectionClosed(const ConnectionEvent::slot_type& slot);
    void ConnectMessageBlockSent(const MessageBlockSent::slot_type& slot);

    // The close signals stay: connections that are still open report their closure.
    void DisconnectDataSlots();
    void DisconnectAll();

private:
    Tunnel& m_tunnel;
    ConnectionEvent m_setupCompleted;
    NewMessageBlock m_newMessageBlock;
    ConnectionEvent m_connectionClose;
    ConnectionEvent m_connectionClosed;
    MessageBlockSent m_messageBlockSent;
};

} // namespace Korvane
