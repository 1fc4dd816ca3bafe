#pragma once

#include <Korvane/DataTransferCommand.h>
#include <Korvane/Export.h>

#include <cstdint>

namespace Korvane {

class MessageBlock;
class Tunnel;

// How a connection reports to its tunnel. Data and close notifications come from the engine's proactor
// thread; set-up completions also from the thread that started the set-up.
class KORVANE_API ConnectionSignal
{
public:
    ConnectionSignal();
    virtual ~ConnectionSignal();

    virtual void OnConnectionSetupCompleted(uint64_t connectionId) = 0;
    // Called under the connection's lock for every non-empty block read or injected; the answer is ignored.
    virtual DataTransferCommand OnNewMessageBlock(MessageBlock& block) = 0;
    // A write of this connection completed; called under the connection's lock.
    virtual void OnMessageBlockSent(const MessageBlock& block) = 0;
    // The connection closed itself or cancelled its set-up; called after it detached the signal and
    // released its lock.
    virtual void OnConnectionClose(uint64_t connectionId) = 0;
    // The connection was destroyed while this signal was still attached.
    virtual void OnConnectionClosed(uint64_t connectionId) = 0;
    virtual Tunnel& GetTunnel() = 0;
    virtual const Tunnel& GetTunnel() const = 0;

private:
    ConnectionSignal(const ConnectionSignal&) = delete;
    ConnectionSignal& operator=(const ConnectionSignal&) = delete;
};

} // namespace Korvane
