#pragma once

#include <Korvane/Mods/Common/Clonable.h>
#include <Korvane/Mods/Inet/TcpEndpointAddress.h>
#include <Korvane/Mods/Routeseek/Export.h>

#include <memory>

namespace Korvane {
namespace Mods {
namespace Routeseek {

// The "routeseek" destination: a TCP address whose connections go through a relay proxy that the online
// relay service names, last behind the address's own cascade, and directly when no relay proxy works.
// Each connection through a relay proxy belongs to a relayed copy of the address, which reports the
// outcome of its set-up to the service and may be re-created through the next relay proxy.
class KORMODROUTESEEK_API RouteseekEndpointAddress
    : public Common::Clonable<RouteseekEndpointAddress, Inet::TcpEndpointAddress>
{
public:
    RouteseekEndpointAddress();
    // The identifier without "routeseek://", read as a "tcp" one; its parse errors pass unchanged.
    RouteseekEndpointAddress(const BasicString<wchar_t>& identifier, const Singletons::ServerPolicy* server);
    // Copies the relay state too, except that the copy of a relayed copy whose set-up was reported starts
    // unreported: it is the next attempt.
    RouteseekEndpointAddress(const RouteseekEndpointAddress& other);
    // Assignment and Swap take the network part and the identifier; each object keeps its relay state.
    RouteseekEndpointAddress& operator=(const RouteseekEndpointAddress& other);
    ~RouteseekEndpointAddress() override;
    void Swap(RouteseekEndpointAddress& other);

    const BasicString<wchar_t>& GetResourceIdentifier() const override;
    bool IsHasMultiClientsType() const override;
    // Throws EndpointHasNotMultiClientsTypeException: a relay destination accepts nothing.
    UniquePtr<Acceptor> OpenForIncomingConnections(const RuleEndpoint& endpoint,
                                                   SharedPtr<const EndpointAddress> self) const override;
    // True once a relayed copy's set-up was reported and a relay proxy is left to try.
    bool IsReadyToRecreateLocalConnection() const override;
    bool IsReadyToRecreateRemoteConnection() const override;
    // On a relayed copy: report "success", or "error/work" for the relay proxy. Engine I/O threads; the
    // reports are sent later by the module's reporting thread.
    void StatConnectionSetupCompleting() const override;
    // The reason goes to Debug: the engine goes on with the next relay proxy or destination.
    void StatConnectionSetupCanceling(const BasicString<wchar_t>& reason) const override;
    void StatConnectionSetupCanceling() const override;

    // The "tcp" identifiers of those values with the scheme "routeseek".
    static BasicString<wchar_t> CreateResourceIdentifier(const std::wstring& host, uint16_t port,
                                                         const BasicString<wchar_t>& certificate,
                                                         const Collection<BasicString<wchar_t>>& remoteCertificates);
    static BasicString<wchar_t> CreateResourceIdentifier(const std::wstring& host, uint16_t port,
                                                         const BasicString<wchar_t>& certificate,
                                                         const Collection<BasicString<wchar_t>>& remoteCertificates,
                                                         const Inet::ProxyList& proxies);

protected:
    void ClearResourceIdentifierCache() override;
    // Tunnel-opening threads. Throws ConnectionOpeningException when neither a relay proxy nor the direct
    // connection works.
    UniquePtr<Connection> CreateConnection(const RuleEndpoint& endpoint,
                                           SharedPtr<const EndpointAddress> self) const override;

private:
    struct RelayState;

    static BasicString<wchar_t> ConvertTcpToRouteseek(const BasicString<wchar_t>& identifier);

    // Through a new relayed copy of this one whose last hop is the relay proxy; a failure passes
    // unchanged, reported as "error/connect" when told to.
    UniquePtr<Connection> ConnectThrough(const Inet::Proxy& relay, const RuleEndpoint& endpoint,
                                         bool reportsFailure) const;
    UniquePtr<Connection> ConnectThroughNextRelays(const RuleEndpoint& endpoint) const;
    UniquePtr<Connection> ConnectFresh(const RuleEndpoint& endpoint, SharedPtr<const EndpointAddress> self) const;
    bool TakeNextRelay(Inet::Proxy& relay, bool& isLast) const;
    void ReportLastHop(const char* kind, bool isSuccess) const;

    std::unique_ptr<RelayState> m_state;
};

} // namespace Routeseek
} // namespace Mods
} // namespace Korvane
