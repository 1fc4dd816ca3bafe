#pragma once

#include <Korvane/DataTransferCommand.h>
#include <Korvane/IoHandleInfo.h>
#include <Korvane/MessageBlock.h>
#include <Korvane/Pointers.h>
#include <Korvane/String.h>
#include <Korvane/Sync.h>

namespace Korvane {

class ConnectionSignal;
class EndpointAddress;
class RuleEndpoint;

// Base of every connection a module makes. The base owns the data path: it reads the handle in blocks,
// hands them to the tunnel through the signal, writes what the tunnel sends, throttles a fast reader and
// runs the idle timer. A module supplies the handle, the addresses, an optional set-up and optional
// transformations of blocks.
//
// After Open the handle is non-blocking (the engine's streams use it or a duplicate of it), so a module
// must finish any blocking work on it (connect, handshakes done in the constructor) before Open.
class KORVANE_API Connection : public Instance
{
public:
    enum Mode
    {
        MODE_READ = 0,
        MODE_WRITE = 1,
        MODE_READ_WRITE = 2
    };

    Connection(const RuleEndpoint& ruleEndpoint, SharedPtr<const EndpointAddress> ruleEndpointAddress);
    // May run on any thread. An open connection finishes its pending writes before its data path goes,
    // unless force closing was set.
    virtual ~Connection();

    // True when the connection is complete as accepted and gets no tunnel.
    virtual bool IsOneWay() const;
    virtual UniquePtr<EndpointAddress> GetLocalAddress() = 0;
    virtual UniquePtr<EndpointAddress> GetRemoteAddress() = 0;
    virtual IoHandleInfo GetIoHandle() = 0;

    // Attaches the signal and starts the data path on the handle. Opening an open connection again with
    // a signal of the same engine and the same reading class only exchanges the signal.
    void Open(SharedPtr<ConnectionSignal> signal, Mode mode);
    void StartSetup();
    bool IsSetupCompleted() const;
    bool IsSetupFailed() const;
    void StartReadRemote();

    DataTransferCommand SendToRemote(MessageBlock& block);
    void SendToRemote(const char* data, unsigned size);
    // Hands a block to the tunnel as if it had been read.
    void SendToTunnel(MessageBlock& block);
    void SendToTunnel(const char* data, unsigned size);
    // Flow control: a write on the opposite side completed with these blocks of this connection.
    void OnMessageBlocksSent(const MessageBlock* const* blocks, std::size_t count);
    // Destruction will not wait for pending writes.
    void SetForceClosingMode();

    const RuleEndpoint& GetRuleEndpoint() const;
    SharedPtr<const EndpointAddress> GetRuleEndpointAddress();

    class Implementation;

protected:
    // Completes the set-up; modules with a handshake override it and call the base when it has ended.
    virtual void Setup();
    // Ends the set-up as failed and reports the close to the tunnel.
    void CancelSetup(const BasicString<wchar_t>& reason);
    void StopReadRemote();
    // Passes an incoming block to the tunnel; modules override it to transform incoming data.
    virtual void ReadRemote(MessageBlock& block);
    // Modules override it to transform outgoing data; the base calls WriteDirectly.
    virtual DataTransferCommand Write(MessageBlock& block);
    virtual DataTransferCommand WriteDirectly(MessageBlock& block);
    void WriteDirectly(const char* data, unsigned size);
    // Seconds without traffic before OnIdleTimeout is asked; 0 disables the timer.
    void ResetIdleTimeout(unsigned seconds);
    // True once Open took over a handle handed over: the engine closes it after its last operation on it,
    // which may come after the connection is gone, so the module must not close it.
    bool IsIoHandleTakenOver() const;

private:
    // Asked when the idle time-out expires: true keeps the connection, false closes it.
    virtual bool OnIdleTimeout();

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Implementation* m_implementation;
};

} // namespace Korvane
