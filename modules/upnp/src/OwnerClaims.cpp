/*
 * Keeps one table for the process of the forwarding that each client has claimed, guarded by one
 * mutex. Claiming and releasing touch the entry of the calling client, and the query looks through
 * the entries of the others.
 */
#include "OwnerClaims.h"

#include "MappingDescription.h"

#include <map>
#include <mutex>

namespace Korvane {
namespace Mods {
namespace Upnp {

namespace {

struct Claim
{
    std::string id;
    std::string externalPort;
    std::string protocol;
};

struct Claims
{
    std::mutex mutex;
    // The pointer serves as a key and is not dereferenced here.
    std::map<const void*, Claim> byClient;
};

Claims& GetClaims()
{
    static Claims claims;
    return claims;
}

} // namespace

void ClaimForwarding(const void* client, const std::string& id, const std::string& externalPort,
                     const std::string& protocol)
{
    Claims& claims = GetClaims();
    std::lock_guard<std::mutex> lock(claims.mutex);
    // A client has one claim at a time: a second call replaces the first.
    claims.byClient[client] = Claim{id, externalPort, protocol};
}

void ReleaseForwarding(const void* client)
{
    Claims& claims = GetClaims();
    std::lock_guard<std::mutex> lock(claims.mutex);
    // Releasing a client that has no claim does nothing.
    claims.byClient.erase(client);
}

bool IsClaimedByAnother(const void* client, const std::string& id, const std::string& externalPort,
                        const std::string& protocol)
{
    Claims& claims = GetClaims();
    std::lock_guard<std::mutex> lock(claims.mutex);
    for (const auto& entry : claims.byClient) {
        const Claim& claim = entry.second;
        // The asker's own claim is skipped. Port "5000" with "TCP" matches "5000" with "tcp" for
        // the same id, but not "5001".
        if (entry.first != client && EqualsIgnoringCase(claim.id, id) &&
            EqualsIgnoringCase(claim.externalPort, externalPort) && EqualsIgnoringCase(claim.protocol, protocol))
            return true;
    }
    return false;
}

} // namespace Upnp
} // namespace Mods
} // namespace Korvane
