#pragma once

#include "engine/EngineTimings.h"
#include "engine/worker/ServerWorker.h"
#include "engine/worker/WorkerTables.h"

#include <Korvane/Connection.h>
#include <Korvane/Endpoint.h>
#include <Korvane/EndpointAddress.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace KorvaneTest {

// Shortened pool timings for the test's life; engine threads end before they are restored.
class PoolTimings
{
public:
    PoolTimings(std::chrono::milliseconds growth, std::chrono::milliseconds idle) : m_saved(Korvane::GetEngineTimings())
    {
        Korvane::GetEngineTimings().openingPoolGrowthWait = growth;
        Korvane::GetEngineTimings().openingThreadIdleTime = idle;
    }
    ~PoolTimings() { Korvane::GetEngineTimings() = m_saved; }

private:
    Korvane::EngineTimings m_saved;
};

// What the next connection made on a scripted address does.
enum class Outcome
{
    REFUSE,        // the module cannot connect
    CONNECT,       // a connection over the next scripted descriptor
    CANCEL_SETUP,  // as CONNECT, but its set-up fails
    BLOCK          // waits until ScriptedAddress::Release, then refuses
};

// An address whose remote connections follow a script, one step per connection.
class ScriptedAddress : public Korvane::EndpointAddress
{
public:
    explicit ScriptedAddress(const std::wstring& identifier) : m_identifier(identifier.c_str()) {}

    void Add(Outcome outcome, int handle = -1);
    static void Release();
    static void ResetBlocking();

    const Korvane::BasicString<wchar_t>& GetResourceIdentifier() const override { return m_identifier; }
    bool IsHasMultiClientsType() const override { return false; }
    Korvane::UniquePtr<Korvane::Acceptor> OpenForIncomingConnections(
        const Korvane::RuleEndpoint&, Korvane::SharedPtr<const Korvane::EndpointAddress>) const override;
    Korvane::UniquePtr<Korvane::Connection> CreateRemoteConnection(
        const Korvane::RuleEndpoint& endpoint, Korvane::SharedPtr<const Korvane::EndpointAddress> self) const override;
    Korvane::UniquePtr<Korvane::EndpointAddress> Clone() const override;
    void StatConnectionSetupCompleting() const override { ++*m_completings; }
    int GetCompletings() const { return *m_completings; }

private:
    struct Step
    {
        Outcome outcome;
        int handle;
    };

    Korvane::BasicString<wchar_t> m_identifier;
    // Shared by clones: the rule copies its endpoints.
    std::shared_ptr<std::deque<Step>> m_script = std::make_shared<std::deque<Step>>();
    std::shared_ptr<std::mutex> m_mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::atomic<int>> m_completings = std::make_shared<std::atomic<int>>(0);
};

// A module connection over a descriptor it owns.
class PeerConnection : public Korvane::Connection
{
public:
    PeerConnection(const Korvane::RuleEndpoint& endpoint, Korvane::SharedPtr<const Korvane::EndpointAddress> address,
                   int handle, bool isSetupCancelled = false, const std::wstring& remote = L"");
    ~PeerConnection() override;

    Korvane::UniquePtr<Korvane::EndpointAddress> GetLocalAddress() override;
    Korvane::UniquePtr<Korvane::EndpointAddress> GetRemoteAddress() override;
    Korvane::IoHandleInfo GetIoHandle() override;

private:
    void Setup() override;

    int m_handle;
    bool m_isSetupCancelled;
    std::wstring m_remote;
};

// A rule "Relay" with one combined input and the given destinations, each a scripted address.
struct ScriptedRule
{
    explicit ScriptedRule(int destinations, const std::wstring& preListener = L"");

    ScriptedAddress& Input();
    ScriptedAddress& Destination(int index);
    const Korvane::RuleEndpoint& InputEndpoint() const;
    Korvane::SharedPtr<const Korvane::EndpointAddress> InputAddress() const;

    std::shared_ptr<Korvane::ServerWorker::RuleInfo> info;
};

} // namespace KorvaneTest
