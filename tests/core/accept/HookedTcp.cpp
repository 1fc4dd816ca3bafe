/*
 * Adds a "hooked" endpoint scheme that behaves as tcp but runs a test's function inside each
 * accept. Binding the scheme lets the server create a HookedAddress, which opens a HookedAcceptor
 * around a real tcp acceptor. The server must be stopped before the HookedTcp object goes, as its
 * acceptors call the shared hook.
 */
#include "HookedTcp.h"

#include "model/ModulesFactory.h"

#include <Korvane/Acceptor.h>
#include <Korvane/Connection.h>
#include <Korvane/EndpointAddress.h>
#include <Korvane/Testing/ModuleBindings.h>

#include <string>
#include <utility>

namespace KorvaneTest {

using namespace Korvane;

namespace {

// Global because the factory is bound as a plain function, which can carry no state. A second
// HookedTcp would replace the hook of the first.
std::function<void()> g_hook;

class HookedAcceptor : public Acceptor
{
public:
    HookedAcceptor(const RuleEndpoint& endpoint, SharedPtr<const EndpointAddress> self, UniquePtr<Acceptor> tcp)
        : Acceptor(endpoint, self), m_tcp(std::move(tcp))
    {
    }

    UniquePtr<Connection> Accept() override
    {
        // Runs on the accepting thread before the tcp accept, so the client is still waiting in
        // the listen queue and a slow hook holds up that thread.
        g_hook();
        return m_tcp->Accept();
    }
    bool TryToAttach() override { return m_tcp->TryToAttach(); }
    UniquePtr<EndpointAddress> GetLocalAddress() override { return m_tcp->GetLocalAddress(); }
    // The tcp acceptor's own handle, so the reactor wakes for real clients.
    IoHandleInfo GetIoHandle() override { return m_tcp->GetIoHandle(); }

private:
    UniquePtr<Acceptor> m_tcp;
};

class HookedAddress : public EndpointAddress
{
public:
    explicit HookedAddress(const BasicString<wchar_t>& rest)
        : m_identifier((L"hooked://" + std::wstring(rest.GetCStr())).c_str()),
          m_tcp(GetModulesFactory().CreateEndpointAddress((L"tcp://" + std::wstring(rest.GetCStr())).c_str()))
    {
    }

    const BasicString<wchar_t>& GetResourceIdentifier() const override { return m_identifier; }
    bool IsHasMultiClientsType() const override { return true; }
    UniquePtr<Acceptor> OpenForIncomingConnections(const RuleEndpoint& endpoint,
                                                   SharedPtr<const EndpointAddress> self) const override
    {
        return UniquePtr<Acceptor>(new HookedAcceptor(endpoint, self, m_tcp->OpenForIncomingConnections(endpoint, m_tcp)));
    }
    UniquePtr<Connection> CreateRemoteConnection(const RuleEndpoint& endpoint,
                                                 SharedPtr<const EndpointAddress>) const override
    {
        // Outgoing connections are plain tcp and do not run the hook.
        return m_tcp->CreateRemoteConnection(endpoint, m_tcp);
    }
    UniquePtr<EndpointAddress> Clone() const override { return UniquePtr<EndpointAddress>(new HookedAddress(*this)); }

private:
    BasicString<wchar_t> m_identifier;
    SharedPtr<const EndpointAddress> m_tcp;
};

UniquePtr<EndpointAddress> CreateHookedAddress(const Singletons::ServerPolicy*, const BasicString<wchar_t>& rest)
{
    return UniquePtr<EndpointAddress>(new HookedAddress(rest));
}

} // namespace

HookedTcp::HookedTcp(std::function<void()> hook)
{
    g_hook = std::move(hook);
    Testing::BindEndpointAddressFactory(L"hooked", &CreateHookedAddress);
}

HookedTcp::~HookedTcp()
{
    // Unbound before the hook is cleared, so no new address can lead to an empty function, whose
    // call would throw.
    Testing::BindEndpointAddressFactory(L"hooked", nullptr);
    g_hook = nullptr;
}

} // namespace KorvaneTest
