#pragma once

#include <Korvane/Mods/Inet/Proxy.h>
#include <Korvane/Mods/Routeseek/Export.h>

#include <memory>
#include <string>

namespace Korvane {
namespace Mods {
namespace Inet {
class TcpEndpointAddress;
}

namespace Routeseek {

// The client of the online relay service: asks which relay proxies reach an endpoint, and tells how one
// worked. It keeps the last relay proxy that worked, for the next connection to try first. The service's
// base URL is read from KORVANE_ROUTESEEK_URL at every exchange. Every exchange goes through the asking
// endpoint's first own proxy, with that proxy's credentials only.
class KORMODROUTESEEK_API ServiceImpl
{
public:
    // The process's one object, made on first use.
    static ServiceImpl& GetInstance();

    // Fills the list and answers true when it came from the service, false when it holds only the cached
    // proxy. Blocks for the exchange; throws ServiceException.
    bool RequestProxies(Inet::ProxyList& proxies, const Inet::TcpEndpointAddress& endpoint);
    // Updates the cached proxy at once; the report itself is sent later, in order, by the module's reporting
    // thread, so any thread may call it. `used` is the address whose cascade ended with the relay proxy.
    // Never throws.
    void Report(const Inet::TcpEndpointAddress& used, const std::string& kind, const Inet::Proxy& relay,
                bool isSuccess) noexcept;

    // Test hooks: shorter time-outs, waiting until every queued report is sent, and an empty cache.
    void SetTimeoutsForTesting(long connectMs, long totalMs);
    void WaitForReportsForTesting();
    void ForgetCachedProxyForTesting();

private:
    class Implementation;

    ServiceImpl();
    ~ServiceImpl();
    ServiceImpl(const ServiceImpl&) = delete;
    ServiceImpl& operator=(const ServiceImpl&) = delete;

    std::unique_ptr<Implementation> m_implementation;
};

} // namespace Routeseek
} // namespace Mods
} // namespace Korvane
