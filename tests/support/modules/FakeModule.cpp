// A stand-in endpoint module for the modules-factory tests. Compile definitions choose which exports it
// has, so one source gives every module file of every loading scenario.

#include <Korvane/Exceptions.h>
#include <Korvane/ModuleExports.h>

#include <string>

namespace {

// An address that can be named and cloned but never opened: both ways to a connection throw. Its
// identifier tells a test which export made it and with what text.
class FakeAddress : public Korvane::EndpointAddress
{
public:
    // The kind goes in front of the text, so kind tcp with text abc gives tcp-fake:abc.
    FakeAddress(const wchar_t* kind, const Korvane::BasicString<wchar_t>& text)
        : m_identifier((std::wstring(kind) + L"-fake:" + text.GetCStr()).c_str())
    {
    }

    const Korvane::BasicString<wchar_t>& GetResourceIdentifier() const override { return m_identifier; }
    bool IsHasMultiClientsType() const override { return true; }
    Korvane::UniquePtr<Korvane::Acceptor> OpenForIncomingConnections(
        const Korvane::RuleEndpoint&, Korvane::SharedPtr<const Korvane::EndpointAddress>) const override
    {
        // Thrown as the library's own exception type, so a caller sees an ordinary failure to open
        // and not a null pointer.
        throw Korvane::ConnectionOpeningException(L"fake address");
    }
    Korvane::UniquePtr<Korvane::Connection> CreateRemoteConnection(
        const Korvane::RuleEndpoint&, Korvane::SharedPtr<const Korvane::EndpointAddress>) const override
    {
        throw Korvane::ConnectionOpeningException(L"fake address");
    }
    Korvane::UniquePtr<Korvane::EndpointAddress> Clone() const override
    {
        // The copy takes m_identifier along, so a clone reports the same text as its source.
        return Korvane::UniquePtr<Korvane::EndpointAddress>(new FakeAddress(*this));
    }

private:
    Korvane::BasicString<wchar_t> m_identifier;
};

// Lets each message block pass: it answers SEND without reading or changing the block.
class FakeListener : public Korvane::PreListener
{
public:
    Korvane::DataTransferCommand OnNewMessageBlock(Korvane::MessageBlock&) override
    {
        return Korvane::DATA_TRANSFER_COMMAND_SEND;
    }
};

// Takes over the base constructors and leaves the rule it is given as it was.
class FakeFilter : public Korvane::Filter
{
public:
    using Korvane::Filter::Filter;

protected:
    void ChangeRule(Korvane::TunnelRule&) override {}
};

// Reports the parameter text it was given through DoWork, so a test can see it arrive unchanged.
class FakeService : public Korvane::Service
{
public:
    using Korvane::Service::Service;
    // Start and Stop only switch the started state; no thread or other resource stands behind it,
    // so there is nothing to wait for.
    void Start() override { SetStarted(true); }
    void Stop() override { SetStarted(false); }
    void DoWork() override { throw Korvane::LogicalException(GetService().param.GetCStr()); }
};

// Shared by the address exports. The exact text "refuse" makes it throw, which lets a test follow
// an exception out of a loaded module; other texts give an address. A build that selects no
// address export leaves this function unused, hence the attribute.
[[maybe_unused]] Korvane::UniquePtr<Korvane::EndpointAddress> MakeAddress(const wchar_t* kind, const Korvane::BasicString<wchar_t>& text)
{
    if (text == Korvane::BasicString<wchar_t>(L"refuse"))
        throw Korvane::InvalidLinkException(L"Format is invalid");
    return Korvane::UniquePtr<Korvane::EndpointAddress>(new FakeAddress(kind, text));
}

// Used by the listener exports alone, which exist only with FAKE_INET, so other builds need the
// attribute to stay free of an unused-function warning.
[[maybe_unused]] Korvane::SharedPtr<Korvane::PreListener> MakeListener()
{
    return Korvane::SharedPtr<Korvane::PreListener>(new FakeListener());
}

} // namespace

// C linkage keeps the plain name, by which a loader can look the symbol up, and default visibility
// exports it even when the build hides symbols. The C++ types in the signatures still require the
// loading program and the module to be built with matching definitions.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
// Defines one address export. The policy pointer is ignored, so null does no harm here; exports
// differ only in name and kind.
#define FAKE_ADDRESS_EXPORT(Name, Kind)                                                              \
    FAKE_EXPORT Korvane::UniquePtr<Korvane::EndpointAddress> Name(const Korvane::Singletons::ServerPolicy*, \
                                                                  const Korvane::BasicString<wchar_t>& text) \
    {                                                                                               \
        return MakeAddress(Kind, text);                                                             \
    }
// All five arguments are ignored, and each call gives a new listener. The active and passive
// variants therefore behave alike.
#define FAKE_LISTENER_EXPORT(Name)                                                                   \
    FAKE_EXPORT Korvane::SharedPtr<Korvane::PreListener> Name(                                       \
        Korvane::Singletons::ServerPolicy&, const Korvane::RuleEndpoint::ListenerInfo&, const Korvane::TunnelRule&, \
        const Korvane::Connection&, const Korvane::Connection&)                                      \
    {                                                                                               \
        return MakeListener();                                                                      \
    }

#ifdef FAKE_INET
// The ping filter and the module information below are nested in FAKE_INET: their own definitions
// have no effect without it. Leaving them out gives a module that lacks just those symbols.
FAKE_ADDRESS_EXPORT(CreateTcpEndpointAddress, L"tcp")
FAKE_ADDRESS_EXPORT(CreateUdpEndpointAddress, L"udp")
FAKE_LISTENER_EXPORT(CreateActiveFtpListener)
FAKE_LISTENER_EXPORT(CreatePassiveFtpListener)
#ifdef FAKE_PING_FILTER
FAKE_EXPORT Korvane::SharedPtr<Korvane::Filter> CreateDestinationPingFilter(Korvane::SharedPtr<Korvane::TunnelRule> rule,
                                                                          Korvane::SharedPtr<Korvane::RecursiveMutex> mutex)
{
    return Korvane::SharedPtr<Korvane::Filter>(new FakeFilter(rule, mutex));
}
#endif
#ifdef FAKE_MODULE_INFO
// Returns a string literal, which stays valid while the module is loaded and must not be freed by
// the caller.
FAKE_EXPORT const char* GetKorvaneModuleName()
{
    return "Fake Inet";
}
FAKE_EXPORT const char* GetKorvaneModuleVersion()
{
    return "9.9.9.9";
}
#endif
#endif

#ifdef FAKE_PIPE
// Here the export name carries no kind; only the pipe-fake: prefix of the identifier shows where
// the address came from.
FAKE_ADDRESS_EXPORT(CreateEndpointAddress, L"pipe")
#endif

#ifdef FAKE_UPNP
FAKE_ADDRESS_EXPORT(CreateUpnpTcpEndpointAddress, L"upnp_tcp")
FAKE_ADDRESS_EXPORT(CreateUpnpUdpEndpointAddress, L"upnp_udp")
#ifdef FAKE_UPNP_SERVICE
FAKE_EXPORT Korvane::UniquePtr<Korvane::Service> CreateUpnpcService(Korvane::SharedPtr<const Korvane::ServiceRule> rule,
                                                                   const Korvane::ServiceRule::Service& service)
{
    return Korvane::UniquePtr<Korvane::Service>(new FakeService(rule, service));
}
#endif
#endif
