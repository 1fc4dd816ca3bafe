/*
 * Keeps the last listing of the router's mappings together with the time it was stored. Replace
 * sets both and Invalidate drops both. Find does not look at the age, which IsFresh reports
 * separately.
 */
#include "RouterMappingsCache.h"

#include "MappingDescription.h"

namespace Korvane {
namespace Mods {
namespace Upnp {

RouterMappingsCache& RouterMappingsCache::GetInstance()
{
    static RouterMappingsCache cache;
    return cache;
}

bool RouterMappingsCache::IsFresh() const
{
    const RouterTimings& timings = GetRouterTimings();
    // No time means never filled or invalidated, hence not fresh. An age equal to the limit is
    // already stale.
    return m_refreshTime && timings.now() - *m_refreshTime < timings.cacheFreshness;
}

bool RouterMappingsCache::Find(const std::string& externalPort, const std::string& destinationHost,
                               const std::string& destinationPort, Client::Proto proto, const std::string& id) const
{
    // Only the first entry of the port and protocol counts: the router forwards by it.
    for (const RouterMapping& mapping : m_mappings) {
        if (mapping.proto != proto || !EqualsIgnoringCase(mapping.externalPort, externalPort))
            continue;
        // The result is final even when false: if the first entry for the port leads to another
        // host, a matching one further down is not considered.
        return mapping.isOurs && EqualsIgnoringCase(mapping.internalClient, destinationHost) &&
               EqualsIgnoringCase(mapping.internalPort, destinationPort) && IsOwnedBy(mapping.description, id);
    }
    return false;
}

void RouterMappingsCache::Replace(std::vector<RouterMapping> mappings)
{
    // The old list ends up in the parameter and goes away with it.
    m_mappings.swap(mappings);
    m_refreshTime = GetRouterTimings().now();
}

void RouterMappingsCache::Invalidate()
{
    m_refreshTime.reset();
    m_mappings.clear();
}

} // namespace Upnp
} // namespace Mods
} // namespace Korvane
