#pragma once

#include <Korvane/DataTransferCommand.h>
#include <Korvane/Export.h>

#include <cstddef>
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
    // A write of this connection completed with these blocks, in order; called without its lock, once
    // per write, so that the reader's flow control is told once for all of them.
    virtual void OnMessageBlocksSent(const MessageBlock* const* blocks, std::size_t count) = 0;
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
