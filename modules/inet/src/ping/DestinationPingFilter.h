#pragma once

#include <Korvane/Endpoint.h>
#include <Korvane/Filter.h>
#include <Korvane/Mods/Inet/Testing/DestinationPinging.h>

#include <vector>

namespace Korvane {
namespace Mods {
namespace Inet {

// "DestinationsSorter/Ping": keeps a rule's network destinations in order of their ping times, fastest
// first. Pipe and serial destinations are never pinged and keep their positions; the network
// destinations are reordered among the positions they hold. Exported for the module's tests only.
class KORMODINET_API DestinationPingFilter : public Filter
{
public:
    static constexpr uint32_t FAILED_PING = 0xFFFFFFFF;

    DestinationPingFilter(SharedPtr<TunnelRule> rule, SharedPtr<RecursiveMutex> ruleMutex);
    ~DestinationPingFilter() override;

    // One pass over the filter's destinations, on the pinging thread; true when the measured order no
    // longer matches the list.
    bool PingAll(Pinger& pinger);

protected:
    void ChangeRule(TunnelRule& rule) override;

private:
    struct Record
    {
        RuleEndpoint endpoint;
        uint32_t time;
    };

    bool m_isRegistered;
    std::vector<Record> m_records;
};

KORMODINET_API bool IsNetworkDestination(const RuleEndpoint& endpoint);

// The ping time of one destination: the average over its network addresses, FAILED_PING when one fails.
KORMODINET_API uint32_t PingDestination(RuleEndpoint& endpoint, Pinger& pinger);

} // namespace Inet
} // namespace Mods
} // namespace Korvane
