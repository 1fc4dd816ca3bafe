#pragma once

#include <Korvane/Mods/Upnp/Client.h>
#include <Korvane/Mods/Upnp/Testing/RouterTimings.h>

#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

namespace Korvane {
namespace Mods {
namespace Upnp {

// One entry of the router's table as the cache keeps it.
struct RouterMapping
{
    std::string externalPort;
    std::string internalClient;
    std::string internalPort;
    Client::Proto proto;
    std::string description;
    bool isOurs;
};

// The process's copy of the router's mapping table. Its lock also serialises every router change and
// listing of the process; it is not re-entrant, and callers take it themselves.
class RouterMappingsCache
{
public:
    static RouterMappingsCache& GetInstance();

    std::shared_mutex& GetLock() { return m_lock; }

    // Under the lock, shared or not.
    bool IsFresh() const;
    bool Find(const std::string& externalPort, const std::string& destinationHost,
              const std::string& destinationPort, Client::Proto proto, const std::string& id) const;
    // Under the write lock.
    void Replace(std::vector<RouterMapping> mappings);
    void Invalidate();

private:
    RouterMappingsCache() = default;

    std::shared_mutex m_lock;
    std::optional<RouterTimings::TimePoint> m_refreshTime;
    std::vector<RouterMapping> m_mappings;
};

} // namespace Upnp
} // namespace Mods
} // namespace Korvane
