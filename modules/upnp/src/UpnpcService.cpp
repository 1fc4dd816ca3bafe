/*
 * Runs one port mapping as a service. The constructor reads the parameter, resolves the
 * destination and takes the started state from what the router already has. Start adds the
 * mapping, Stop deletes it, and DoWork checks it when the time has come and adds it again if it is
 * gone. The destructor deletes the mapping of a started service unless it is persistent.
 */
#include <Korvane/Mods/Upnp/UpnpcService.h>

#include "ModuleText.h"
#include "ServiceParameter.h"

#include <Korvane/Exceptions.h>
#include <Korvane/Log.h>
#include <Korvane/Mods/Upnp/Testing/RouterTimings.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <memory>
#include <optional>

namespace Korvane {
namespace Mods {
namespace Upnp {

namespace {

// Routers keep addresses, and the library reads at most 15 characters of a client back: a name would
// never match a check, so the router only ever sees the dotted IPv4 address.
std::string ResolveDestination(const std::wstring& host)
{
    const std::string name = Narrow(host);
    addrinfo hints{};
    // Asking for IPv4 only is what makes the cast to sockaddr_in below valid. The stream type
    // merely avoids repeated entries for one address, so the result serves UDP mappings too.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        throw ConnectionOpeningException(
            FormatWide(L"Could not resolve destination host \"%1%\" for port mapping by UPnP", name).c_str());
    // Frees the whole list on every way out; only its first address is used.
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, &::freeaddrinfo);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof(text));
    return text;
}

} // namespace

class UpnpcService::Implementation
{
public:
    // The client first: making the service discovers the router.
    explicit Implementation(const ServiceRule::Service& record)
        : parameter(ReadServiceParameter(record.param.GetCStr())),
          externalPort(std::to_string(parameter.externalPort)),
          destinationHost(ResolveDestination(parameter.destinationHost)),
          destinationPort(std::to_string(parameter.destinationPort)),
          id(Narrow(record.uuid.GetCStr()))
    {
    }

    // Without a time no check is due, which is how a stopped service is left alone. A check is due
    // from the exact moment onwards.
    bool IsCheckDue() const { return nextCheck && *nextCheck <= GetRouterTimings().now(); }
    RouterTimings::TimePoint NextCheckFromNow() const
    {
        const RouterTimings& timings = GetRouterTimings();
        return timings.now() + timings.checkInterval;
    }
    bool CheckMapping() const
    {
        return client.CheckMapping(externalPort, destinationHost, destinationPort, parameter.proto, id);
    }
    void AddMapping()
    {
        client.AddPortMapping(externalPort, destinationHost, destinationPort, parameter.proto, id, parameter.isForce);
    }

    Client client;
    // Must stay above the ports and the host: members are initialised in the order of their
    // declaration, and those are made from this one.
    const ServiceParameter parameter;
    const std::string externalPort;
    const std::string destinationHost;
    const std::string destinationPort;
    const std::string id;
    // Set while started.
    std::optional<RouterTimings::TimePoint> nextCheck;
};

UpnpcService::UpnpcService(SharedPtr<const ServiceRule> rule, const ServiceRule::Service& service)
    : Service(rule, service), m_implementation(new Implementation(service))
{
    // Frees the fields if the check below throws, since the destructor does not run for an object
    // whose constructor failed.
    std::unique_ptr<Implementation> implementation(m_implementation);
    // The router decides the initial state: a mapping that is already there makes the service
    // started without adding it again.
    const bool isThere = implementation->CheckMapping();
    SetStarted(isThere);
    if (isThere)
        implementation->nextCheck = implementation->NextCheckFromNow();
    AppendDebugFormatted(GetLog(), "Upnpc service %1%: created, %2%, %3%.", implementation->id,
                         isThere ? "started" : "stopped",
                         implementation->parameter.isPersistent ? "persistent" : "not persistent");
    implementation.release();
}

UpnpcService::~UpnpcService()
{
    // No exception may leave a destructor. A failed deletion is logged, and the fields are still
    // freed below.
    try {
        if (!m_implementation->parameter.isPersistent && IsStarted()) {
            m_implementation->nextCheck.reset();
            m_implementation->client.DeletePortMapping(m_implementation->id);
            SetStarted(false);
        }
    } catch (...) {
        GetLog().AppendDebug("Unknown error while destroying a Upnpc service.");
    }
    delete m_implementation;
}

void UpnpcService::Start()
{
    // Taken before the router call, so the time the call needs counts towards the interval. If the
    // add throws, neither the started state nor the next check changes.
    const RouterTimings::TimePoint nextCheck = m_implementation->NextCheckFromNow();
    m_implementation->AddMapping();
    SetStarted(true);
    m_implementation->nextCheck = nextCheck;
}

void UpnpcService::Stop()
{
    if (!IsStarted())
        return;
    // Cleared before the deletion: even if that throws and the service still counts as started,
    // DoWork will not restore a mapping that was meant to go.
    m_implementation->nextCheck.reset();
    m_implementation->client.DeletePortMapping(m_implementation->id);
    SetStarted(false);
}

void UpnpcService::DoWork()
{
    Implementation& service = *m_implementation;
    if (!IsStarted() || !service.IsCheckDue())
        return;
    if (service.CheckMapping()) {
        AppendDebugFormatted(GetLog(), "Checked UPnP port mapping: ok (%1%->%2%:%3%, %4%).", service.externalPort,
                             service.destinationHost, service.destinationPort, service.id);
        // Only a successful check moves the time on. If the check or the add below throws, it
        // stays due and the next pass tries again.
        service.nextCheck = service.NextCheckFromNow();
        return;
    }
    // The check stays due: the add forgot the router cache, so the next pass lists the router again.
    GetLog().AppendWarn(FormatNarrow("UPnP port mapping rule \"%1% to %2%:%3%\" has been deleted by router, trying to restore...",
                                   service.externalPort, service.destinationHost, service.destinationPort));
    service.AddMapping();
}

} // namespace Upnp
} // namespace Mods
} // namespace Korvane
