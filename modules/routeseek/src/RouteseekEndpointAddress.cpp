/*
 * Connects a TCP endpoint through relay proxies named by the service, with a direct connection as
 * the fallback. CreateConnection picks the path from the relay state: an address that is not
 * relayed goes to ConnectFresh, a relayed one without a result yet opens plain TCP over its
 * cascade, and one whose result was reported moves on to its remaining relays. Each attempt runs
 * on a clone with its own RelayState, so the relays left to try travel with that attempt's
 * address. The state's mutex is never held while connecting or reporting.
 */
#include <Korvane/Mods/Routeseek/RouteseekEndpointAddress.h>

#include <Korvane/Mods/Routeseek/ServiceException.h>
#include <Korvane/Mods/Routeseek/ServiceImpl.h>

#include "ServiceTexts.h"

#include <Korvane/Connection.h>
#include <Korvane/Exceptions.h>
#include <Korvane/Log.h>

#include <mutex>
#include <utility>

namespace Korvane {
namespace Mods {
namespace Routeseek {

// Read by the opening threads, written by the engine's I/O thread through the statistics.
struct RouteseekEndpointAddress::RelayState
{
    mutable std::mutex mutex;
    // Filled by the first GetResourceIdentifier call; empty means it has to be built.
    std::unique_ptr<BasicString<wchar_t>> identifier;
    // True when the last hop of the proxy list is a relay and not one of the endpoint's own
    // proxies.
    bool isRelayed = false;
    // Set once the set-up of this copy's connection has succeeded or failed; CreateConnection then
    // goes on to the remaining relays.
    bool isReported = false;
    // Relays not tried yet, the next one in front; each is removed before its attempt.
    Inet::ProxyList remainingRelays;
};

namespace {

void LogFailure(const ConnectionOpeningException& failure)
{
    GetLog().AppendDebug(failure.GetWhat());
}

} // namespace

RouteseekEndpointAddress::RouteseekEndpointAddress() : m_state(new RelayState())
{
}

RouteseekEndpointAddress::RouteseekEndpointAddress(const BasicString<wchar_t>& identifier,
                                                   const Singletons::ServerPolicy* server)
    : Clonable(identifier, server), m_state(new RelayState())
{
}

RouteseekEndpointAddress::RouteseekEndpointAddress(const RouteseekEndpointAddress& other)
    : Clonable(other), m_state(new RelayState())
{
    std::lock_guard<std::mutex> lock(other.m_state->mutex);
    if (other.m_state->identifier)
        m_state->identifier.reset(new BasicString<wchar_t>(*other.m_state->identifier));
    m_state->isRelayed = other.m_state->isRelayed;
    // A copy of a relayed address starts unreported. ConnectThrough relies on it: with the flag
    // carried over, the attempt's CreateConnection would go for the next relays and not connect
    // over the cascade it was given.
    m_state->isReported = other.m_state->isReported && !other.m_state->isRelayed;
    m_state->remainingRelays = other.m_state->remainingRelays;
}

RouteseekEndpointAddress& RouteseekEndpointAddress::operator=(const RouteseekEndpointAddress& other)
{
    RouteseekEndpointAddress copy(other);
    Swap(copy);
    return *this;
}

RouteseekEndpointAddress::~RouteseekEndpointAddress() = default;

void RouteseekEndpointAddress::Swap(RouteseekEndpointAddress& other)
{
    // Locking the same mutex twice below would be undefined behaviour.
    if (this == &other)
        return;
    const Inet::TcpEndpointAddress mine(*this);
    Inet::TcpEndpointAddress::operator=(other);
    other.Inet::TcpEndpointAddress::operator=(mine);
    std::scoped_lock lock(m_state->mutex, other.m_state->mutex);
    std::swap(m_state->identifier, other.m_state->identifier);
}

const BasicString<wchar_t>& RouteseekEndpointAddress::GetResourceIdentifier() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // The returned reference points into this cache, so it must not be used after
    // ClearResourceIdentifierCache has dropped the string.
    if (!m_state->identifier) {
        m_state->identifier.reset(
            new BasicString<wchar_t>(ConvertTcpToRouteseek(Inet::TcpEndpointAddress::GetResourceIdentifier())));
    }
    return *m_state->identifier;
}

bool RouteseekEndpointAddress::IsHasMultiClientsType() const
{
    return false;
}

UniquePtr<Acceptor> RouteseekEndpointAddress::OpenForIncomingConnections(const RuleEndpoint&,
                                                                         SharedPtr<const EndpointAddress>) const
{
    throw EndpointHasNotMultiClientsTypeException(L"Could not create acceptor for routeseek");
}

bool RouteseekEndpointAddress::IsReadyToRecreateLocalConnection() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // With no relays left the answer is false, although CreateConnection on such a copy could
    // still start over from the original address.
    return m_state->isReported && !m_state->remainingRelays.empty();
}

bool RouteseekEndpointAddress::IsReadyToRecreateRemoteConnection() const
{
    return IsReadyToRecreateLocalConnection();
}

void RouteseekEndpointAddress::StatConnectionSetupCompleting() const
{
    Inet::TcpEndpointAddress::StatConnectionSetupCompleting();
    // A success also makes this relay the cached one for later requests.
    ReportLastHop("success", true);
}

void RouteseekEndpointAddress::StatConnectionSetupCanceling(const BasicString<wchar_t>& reason) const
{
    GetLog().AppendDebug(reason.GetCStr());
    StatConnectionSetupCanceling();
}

void RouteseekEndpointAddress::StatConnectionSetupCanceling() const
{
    Inet::TcpEndpointAddress::StatConnectionSetupCanceling();
    ReportLastHop("error/work", false);
}

BasicString<wchar_t> RouteseekEndpointAddress::CreateResourceIdentifier(
    const std::wstring& host, uint16_t port, const BasicString<wchar_t>& certificate,
    const Collection<BasicString<wchar_t>>& remoteCertificates)
{
    return ConvertTcpToRouteseek(
        Inet::TcpEndpointAddress::CreateResourceIdentifier(host, port, certificate, remoteCertificates));
}

BasicString<wchar_t> RouteseekEndpointAddress::CreateResourceIdentifier(
    const std::wstring& host, uint16_t port, const BasicString<wchar_t>& certificate,
    const Collection<BasicString<wchar_t>>& remoteCertificates, const Inet::ProxyList& proxies)
{
    return ConvertTcpToRouteseek(
        Inet::TcpEndpointAddress::CreateResourceIdentifier(host, port, certificate, remoteCertificates, proxies));
}

void RouteseekEndpointAddress::ClearResourceIdentifierCache()
{
    Inet::TcpEndpointAddress::ClearResourceIdentifierCache();
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->identifier.reset();
}

BasicString<wchar_t> RouteseekEndpointAddress::ConvertTcpToRouteseek(const BasicString<wchar_t>& identifier)
{
    // Replaces the first three characters: `tcpX` becomes `routeseekX`. For an identifier shorter
    // than that, substr throws std::out_of_range.
    return (L"routeseek" + std::wstring(identifier.GetCStr()).substr(3)).c_str();
}

void RouteseekEndpointAddress::ReportLastHop(const char* kind, bool isSuccess) const
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        if (!m_state->isRelayed)
            return;
        m_state->isReported = true;
    }
    const Inet::ProxyList& cascade = GetProxyList();
    if (!cascade.empty())
        ServiceImpl::GetInstance().Report(*this, kind, cascade.back(), isSuccess);
}

// Hands out the front relay and removes it, so no entry is used twice. With two entries the first
// call sets isLast to false, the second to true, and the third returns false with both arguments
// untouched.
bool RouteseekEndpointAddress::TakeNextRelay(Inet::Proxy& relay, bool& isLast) const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (m_state->remainingRelays.empty())
        return false;
    relay = m_state->remainingRelays.front();
    m_state->remainingRelays.pop_front();
    isLast = m_state->remainingRelays.empty();
    return true;
}

// A connection that failed may still live on this copy's cascade until the engine releases it: every
// attempt runs on a copy of its own, whose last hop is the relay proxy.
UniquePtr<Connection> RouteseekEndpointAddress::ConnectThrough(const Inet::Proxy& relay, const RuleEndpoint& endpoint,
                                                              bool reportsFailure) const
{
    // The relay in hand has already left the list, so the clone carries only the later ones: of
    // R1, R2, R3, the attempt on R1 keeps R2 and R3 for a later re-creation.
    UniquePtr<EndpointAddress> copy = Clone();
    const RouteseekEndpointAddress& attempt = static_cast<RouteseekEndpointAddress&>(*copy);
    Inet::ProxyList cascade = GetProxyList();
    // Overwrites the last hop, which has to exist: ConnectFresh appends a placeholder, and relayed
    // copies keep that position.
    cascade.back() = relay;
    static_cast<RouteseekEndpointAddress&>(*copy).SetProxyList(cascade);
    const SharedPtr<const EndpointAddress> shared(std::move(copy));
    AppendDebugFormatted(GetLog(), "Routeseek tries to make connection through %1%:%2%...", Narrow(relay.host),
                         relay.port);
    try {
        return attempt.CreateConnection(endpoint, shared);
    } catch (const ConnectionOpeningException&) {
        // Reported for the clone, whose cascade ends in this relay. The report also clears the
        // cached proxy, so that ConnectFresh's next question can reach the service.
        if (reportsFailure)
            ServiceImpl::GetInstance().Report(attempt, "error/connect", relay, false);
        throw;
    }
}

// The engine re-creates a relayed copy whose set-up failed: the next relay proxies in turn, the last one's
// failure unchanged. Empty when none was left.
UniquePtr<Connection> RouteseekEndpointAddress::ConnectThroughNextRelays(const RuleEndpoint& endpoint) const
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->isReported = false;
    }
    Inet::Proxy relay;
    bool isLast = false;
    while (TakeNextRelay(relay, isLast)) {
        try {
            // The last relay's failure is not reported here; it goes straight to the caller.
            return ConnectThrough(relay, endpoint, !isLast);
        } catch (const ConnectionOpeningException& failure) {
            if (isLast)
                throw;
            LogFailure(failure);
        }
    }
    return UniquePtr<Connection>();
}

// Asks the service, tries each relay proxy it names behind the own cascade, then connects directly. A
// cached proxy that fails costs one more question; a cache refilled meanwhile by another tunnel's
// success is not tried again.
UniquePtr<Connection> RouteseekEndpointAddress::ConnectFresh(const RuleEndpoint& endpoint,
                                                            SharedPtr<const EndpointAddress> self) const
{
    UniquePtr<EndpointAddress> copy = Clone();
    RouteseekEndpointAddress& relayed = static_cast<RouteseekEndpointAddress&>(*copy);
    Inet::ProxyList cascade = GetProxyList();
    // An empty last hop as a placeholder: the own cascade A, B becomes A, B, empty, and
    // ConnectThrough fills only the third place.
    cascade.push_back(Inet::Proxy());
    relayed.SetProxyList(cascade);
    // No other thread knows this clone yet, so the flags are set without the lock.
    relayed.m_state->isRelayed = true;
    relayed.m_state->isReported = false;
    bool hasTriedCache = false;
    for (;;) {
        Inet::ProxyList relays;
        bool isFromService = false;
        try {
            isFromService = ServiceImpl::GetInstance().RequestProxies(relays, *this);
        } catch (const ServiceException& failure) {
            LogFailure(failure);
            GetLog().AppendDebug("Routeseek tries direct connection...");
            // When the service gives no relays, a failure of the direct connection reaches the
            // caller as it is, unlike the one after the loop.
            return Inet::TcpEndpointAddress::CreateConnection(endpoint, self);
        }
        // The loop runs at most twice: a failed cached relay leads to a second question, while a
        // list from the service ends the loop, and so does a second cached answer.
        if (!isFromService && hasTriedCache)
            break;
        hasTriedCache = hasTriedCache || !isFromService;
        {
            std::lock_guard<std::mutex> lock(relayed.m_state->mutex);
            relayed.m_state->remainingRelays = relays;
        }
        Inet::Proxy relay;
        bool isLast = false;
        while (relayed.TakeNextRelay(relay, isLast)) {
            try {
                return relayed.ConnectThrough(relay, endpoint, true);
            } catch (const ConnectionOpeningException& failure) {
                LogFailure(failure);
            }
        }
        if (isFromService)
            break;
    }
    GetLog().AppendDebug("Routeseek tries direct connection...");
    try {
        return Inet::TcpEndpointAddress::CreateConnection(endpoint, self);
    } catch (const ConnectionOpeningException& failure) {
        LogFailure(failure);
        // Relays and direct connection have all failed by now; the direct attempt's own message is
        // only logged.
        throw ConnectionOpeningException(L"Routeseek service could not find network path, endpoint is unavailable");
    }
}

UniquePtr<Connection> RouteseekEndpointAddress::CreateConnection(const RuleEndpoint& endpoint,
                                                                SharedPtr<const EndpointAddress> self) const
{
    // Copied out of the lock, since the calls below take the same mutex again.
    bool isRelayed = false;
    bool isReported = false;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        isRelayed = m_state->isRelayed;
        isReported = m_state->isReported;
    }
    if (!isRelayed)
        return ConnectFresh(endpoint, self);
    if (!isReported)
        return Inet::TcpEndpointAddress::CreateConnection(endpoint, self);
    UniquePtr<Connection> connection = ConnectThroughNextRelays(endpoint);
    if (connection)
        return connection;
    // Nothing left to re-create through: start over from the address the copy was made of.
    UniquePtr<EndpointAddress> copy = Clone();
    RouteseekEndpointAddress& origin = static_cast<RouteseekEndpointAddress&>(*copy);
    Inet::ProxyList own = GetProxyList();
    // Drops the relay: A, B, R becomes A, B, on which ConnectFresh builds a new cascade.
    own.pop_back();
    origin.SetProxyList(own);
    // Left true, a direct connection of this copy would have its result reported with an own proxy
    // in the relay's place.
    origin.m_state->isRelayed = false;
    const SharedPtr<const EndpointAddress> shared(std::move(copy));
    return origin.ConnectFresh(endpoint, shared);
}

} // namespace Routeseek
} // namespace Mods
} // namespace Korvane
