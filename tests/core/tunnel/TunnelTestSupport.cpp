/*
 * Plays the remote side for the tunnel tests: addresses that follow a script when asked to
 * connect, connections over plain descriptors, and a rule built from both. A test queues steps on
 * an address; an engine thread that connects takes the front step and gets a connection, or an
 * exception once it is refused. Blocking steps wait on a gate shared by all addresses in the
 * process.
 */
#include "TunnelTestSupport.h"

#include <Korvane/Exceptions.h>
#include <Korvane/Sync.h>

#include <unistd.h>

using namespace Korvane;

namespace KorvaneTest {

namespace {

std::mutex g_blockMutex;
std::condition_variable g_blockReleased;
// Guarded by the mutex above. It stays set after a release, so later blocking steps pass straight
// through until the gate is reset.
bool g_isReleased = false;

// The remote peer a connection reports, by identifier only.
class NamedAddress : public ScriptedAddress
{
public:
    using ScriptedAddress::ScriptedAddress;
};

} // namespace

void ScriptedAddress::Add(Outcome outcome, int handle)
{
    std::lock_guard<std::mutex> lock(*m_mutex);
    m_script->push_back(Step{outcome, handle});
}

void ScriptedAddress::Release()
{
    std::lock_guard<std::mutex> lock(g_blockMutex);
    g_isReleased = true;
    g_blockReleased.notify_all();
}

void ScriptedAddress::ResetBlocking()
{
    std::lock_guard<std::mutex> lock(g_blockMutex);
    g_isReleased = false;
}

UniquePtr<Acceptor> ScriptedAddress::OpenForIncomingConnections(const RuleEndpoint&, SharedPtr<const EndpointAddress>) const
{
    throw ConnectionOpeningException(L"no acceptor");
}

UniquePtr<Connection> ScriptedAddress::CreateRemoteConnection(const RuleEndpoint& endpoint,
                                                              SharedPtr<const EndpointAddress> self) const
{
    // The default covers an exhausted script: with no step left, the connect is refused.
    Step step{Outcome::REFUSE, -1};
    {
        // The lock ends with this block, before any wait on the gate, so a blocked connect does
        // not keep others from taking or adding steps.
        std::lock_guard<std::mutex> lock(*m_mutex);
        if (!m_script->empty()) {
            step = m_script->front();
            m_script->pop_front();
        }
    }
    switch (step.outcome) {
    case Outcome::CONNECT:
        return UniquePtr<Connection>(new PeerConnection(endpoint, self, step.handle));
    case Outcome::CANCEL_SETUP:
        return UniquePtr<Connection>(new PeerConnection(endpoint, self, step.handle, true));
    case Outcome::BLOCK: {
        std::unique_lock<std::mutex> lock(g_blockMutex);
        g_blockReleased.wait(lock, [] { return g_isReleased; });
        break;
    }
    case Outcome::REFUSE:
        break;
    }
    // Reached by a refusal and by a blocking step once released; both look the same to the caller.
    throw ConnectionOpeningException(L"refused");
}

UniquePtr<EndpointAddress> ScriptedAddress::Clone() const
{
    // The copy shares the script, its mutex and the counter, so a step added through one object is
    // seen by the other.
    return UniquePtr<EndpointAddress>(new ScriptedAddress(*this));
}

PeerConnection::PeerConnection(const RuleEndpoint& endpoint, SharedPtr<const EndpointAddress> address, int handle,
                               bool isSetupCancelled, const std::wstring& remote)
    : Connection(endpoint, address), m_handle(handle), m_isSetupCancelled(isSetupCancelled), m_remote(remote)
{
}

PeerConnection::~PeerConnection()
{
    if (m_handle >= 0)
        ::close(m_handle);
}

UniquePtr<EndpointAddress> PeerConnection::GetLocalAddress()
{
    return UniquePtr<EndpointAddress>();
}

UniquePtr<EndpointAddress> PeerConnection::GetRemoteAddress()
{
    // An empty string means no known peer, reported as an empty pointer.
    if (m_remote.empty())
        return UniquePtr<EndpointAddress>();
    return UniquePtr<EndpointAddress>(new NamedAddress(m_remote));
}

IoHandleInfo PeerConnection::GetIoHandle()
{
    return IoHandleInfo{m_handle, IoHandleInfo::TYPE_SOCKET};
}

void PeerConnection::Setup()
{
    // Cancels in place of the base set-up, so the connection exists but never completes its
    // set-up.
    if (m_isSetupCancelled)
        CancelSetup(L"handshake failed");
    else
        Connection::Setup();
}

ScriptedRule::ScriptedRule(int destinations, const std::wstring& preListener) : info(std::make_shared<ServerWorker::RuleInfo>())
{
    TunnelRule rule;
    rule.SetName(L"Relay");
    Collection<RuleEndpoint> inputs;
    inputs.Append(RuleEndpoint(UniquePtr<EndpointAddress>(new ScriptedAddress(L"in://entrance")), true));
    rule.SetInputs(inputs);
    Collection<RuleEndpoint> list;
    for (int i = 0; i < destinations; ++i) {
        RuleEndpoint destination(UniquePtr<EndpointAddress>(new ScriptedAddress(L"out://" + std::to_wstring(i))), false);
        // With no name given, the destinations carry no listener.
        if (!preListener.empty())
            destination.GetPreListeners().Append(RuleEndpoint::ListenerInfo{preListener.c_str(), L""});
        list.Append(destination);
    }
    rule.SetDestinations(list);
    // Steps must be added through Input and Destination, which look the addresses up in this
    // stored copy of the rule.
    info->rule = SharedPtr<TunnelRule>(new TunnelRule(rule));
    info->ruleMutex = SharedPtr<RecursiveMutex>(new RecursiveMutex());
}

ScriptedAddress& ScriptedRule::Input()
{
    return dynamic_cast<ScriptedAddress&>(*info->rule->GetInputs()[0].GetCombinedAddress());
}

ScriptedAddress& ScriptedRule::Destination(int index)
{
    // The index must be below the number of destinations given to the constructor. The cast to a
    // reference throws if the address is of another type.
    return dynamic_cast<ScriptedAddress&>(*info->rule->GetDestinations()[index].GetCombinedAddress());
}

const RuleEndpoint& ScriptedRule::InputEndpoint() const
{
    return info->rule->GetInputs()[0];
}

SharedPtr<const EndpointAddress> ScriptedRule::InputAddress() const
{
    return info->rule->GetInputs()[0].GetCombinedAddress();
}

} // namespace KorvaneTest
