#pragma once

#include "engine/Tunnel.h"
#include "engine/TunnelBuffer.h"
#include "engine/io/Proactor.h"

#include <Korvane/Connection.h>
#include <Korvane/ConnectionSignal.h>
#include <Korvane/Endpoint.h>
#include <Korvane/EndpointAddress.h>
#include <Korvane/MessageBlock.h>

#include <LogCapture.h>
#include <TempFolder.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace KorvaneTest {

// A block over a string of its own, as listeners see them.
class TextBlock : public Korvane::MessageBlock
{
public:
    explicit TextBlock(std::string text) : m_text(std::move(text)) {}
    const char* GetData() const override { return m_text.data(); }
    std::size_t GetUnreadDataSize() const override { return m_text.size(); }
    void SetData(const char* data, std::size_t size) override { m_text.assign(data, size); }
    void MarkAsAddedToQueue() override {}
    bool IsAddedToQueue() const override { return false; }
    bool IsTunnelMessage() const override { return false; }
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

// An address that counts the set-up statistics it is told.
class FakeAddress : public Korvane::EndpointAddress
{
public:
    const Korvane::BasicString<wchar_t>& GetResourceIdentifier() const override { return m_identifier; }
    bool IsHasMultiClientsType() const override { return false; }
    Korvane::UniquePtr<Korvane::Acceptor> OpenForIncomingConnections(
        const Korvane::RuleEndpoint&, Korvane::SharedPtr<const Korvane::EndpointAddress>) const override;
    Korvane::UniquePtr<Korvane::Connection> CreateRemoteConnection(
        const Korvane::RuleEndpoint&, Korvane::SharedPtr<const Korvane::EndpointAddress>) const override;
    Korvane::UniquePtr<Korvane::EndpointAddress> Clone() const override;
    void StatConnectionSetupCompleting() const override { ++completings; }
    void StatConnectionSetupCanceling() const override { ++cancelings; }

    mutable std::atomic<int> completings{0};
    mutable std::atomic<int> cancelings{0};

private:
    Korvane::BasicString<wchar_t> m_identifier{L"fake://address"};
};

// The engine's proactor, run by a thread of its own for the test's life.
class FakeTunnel : public Korvane::Tunnel
{
public:
    FakeTunnel();
    ~FakeTunnel() override;
    Korvane::Io::Proactor& GetProactor() const override { return m_proactor; }
    std::shared_ptr<Korvane::TunnelBuffer> GetBuffer() const override { return m_buffer; }
    // Runs the function on the proactor thread and waits for it.
    void RunOnProactor(const std::function<void()>& function);

private:
    mutable Korvane::Io::Proactor m_proactor;
    std::shared_ptr<Korvane::TunnelBuffer> m_buffer;
    std::thread m_thread;
};

// A module connection over a descriptor it owns.
class TestConnection : public Korvane::Connection
{
public:
    TestConnection(int handle, Korvane::SharedPtr<const Korvane::EndpointAddress> address);
    ~TestConnection() override;

    Korvane::UniquePtr<Korvane::EndpointAddress> GetLocalAddress() override;
    Korvane::UniquePtr<Korvane::EndpointAddress> GetRemoteAddress() override;
    Korvane::IoHandleInfo GetIoHandle() override;

    using Connection::ResetIdleTimeout;
    using Connection::WriteDirectly;
    std::atomic<bool> keepWhenIdle{true};

private:
    bool OnIdleTimeout() override { return keepWhenIdle; }

    static Korvane::RuleEndpoint s_ruleEndpoint;
    int m_handle;
};

// Records what a connection reports and relays its blocks the way a tunnel does: to the target's
// SendToRemote, and the target's write completions back to the reader's flow control.
class RecordingSignal : public Korvane::ConnectionSignal
{
public:
    explicit RecordingSignal(FakeTunnel& tunnel) : m_tunnel(tunnel) {}

    void OnConnectionSetupCompleted(uint64_t) override { ++setupCompleted; }
    Korvane::DataTransferCommand OnNewMessageBlock(Korvane::MessageBlock& block) override;
    void OnMessageBlocksSent(const Korvane::MessageBlock* const* blocks, std::size_t count) override;
    void OnConnectionClose(uint64_t) override;
    void OnConnectionClosed(uint64_t) override { ++closedEvents; }
    Korvane::Tunnel& GetTunnel() override { return m_tunnel; }
    const Korvane::Tunnel& GetTunnel() const override { return m_tunnel; }

    bool WaitForClose() const;

    std::atomic<Korvane::Connection*> target{nullptr};       // gets the blocks read
    std::function<void(int count)> onBlock;                   // set before the blocks come; told each one's number
    std::atomic<Korvane::Connection*> flowControl{nullptr};  // told of this side's completed writes
    std::atomic<int> setupCompleted{0};
    std::atomic<int> blocks{0};
    std::atomic<int> sentBlocks{0};
    std::atomic<int> closeEvents{0};
    std::atomic<int> closedEvents{0};

private:
    FakeTunnel& m_tunnel;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_closed;
};

// Two descriptors joined to each other.
struct HandlePair
{
    int first;
    int second;
};
HandlePair MakeSocketPair(int type);
HandlePair MakeLoopbackTcpPair();
HandlePair MakePseudoTerminal();  // first = master, second = slave (raw)

// Polls the condition for up to ten seconds.
bool WaitUntil(const std::function<bool()>& condition);

// Bytes of a seeded generator: the same seed gives the same bytes.
std::string RandomBytes(std::size_t size, unsigned seed);

// Writes and reads whole buffers on a blocking descriptor.
void WriteAll(int handle, const std::string& data);
std::string ReadExactly(int handle, std::size_t size);

} // namespace KorvaneTest
