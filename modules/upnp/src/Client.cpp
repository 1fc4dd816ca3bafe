/*
 * Adds, checks and deletes router port mappings through ClientLib, telling from an entry's
 * description and the claims in OwnerClaims which entries an id may touch. Adding, deleting and
 * relisting hold the exclusive lock of the shared RouterMappingsCache from the listing to the last
 * change, so two callers cannot interleave them. The cache is invalidated before each change is
 * sent, and a complete new listing fills it again. A claim ties a forwarding to one Client, so
 * that another Client working under the same id leaves the entry alone.
 */
#include <Korvane/Mods/Upnp/Client.h>

#include "ClientLib.h"
#include "MappingDescription.h"
#include "ModuleText.h"
#include "OwnerClaims.h"
#include "RouterMappingsCache.h"

#include <Korvane/Exceptions.h>
#include <Korvane/Log.h>

#include <exception>
#include <mutex>
#include <vector>

namespace Korvane {
namespace Mods {
namespace Upnp {

namespace {

// A router that answers every index would hold the router lock forever.
const unsigned kMaxListedEntries = 1024;
// Neither code is a failure here: 714 makes a deletion report false, and 713 ends a listing
// normally.
const int kNoSuchEntryCode = 714;
const int kEndOfTableCode = 713;

// Every value other than PROTO_TCP becomes "UDP".
const char* ProtoToStr(Client::Proto proto)
{
    return proto == Client::PROTO_TCP ? "TCP" : "UDP";
}

// Asks for index 0, 1, 2 and so on until the router answers 713, so an empty table costs one call
// and gives an empty list. Any other nonzero code throws, so a caller never works on a partial
// table.
std::vector<RouterEntry> ListRouter(const ClientLib& lib)
{
    std::vector<RouterEntry> entries;
    for (unsigned index = 0;; ++index) {
        // Indexes 0 to 1023 may be asked for; at 1024 the listing is given up with an exception
        // rather than returned cut short.
        if (index == kMaxListedEntries)
            throw ClientLib::Exception(
                FormatWide(L"Could not request UPnP port mapping entry (more than %1% entries)", kMaxListedEntries)
                    .c_str());
        RouterEntry entry;
        const int result = lib.GetGenericPortMappingEntry(index, entry);
        if (result == kEndOfTableCode)
            return entries;
        if (result != 0)
            throw ClientLib::Exception(FormatWide(L"Could not request UPnP port mapping entry (%1%)", result).c_str());
        entries.push_back(entry);
    }
}

// Letter case does not matter. Any other text throws, an empty one included, and that ends the
// whole refresh before the cache is replaced.
Client::Proto ResolveProto(const std::string& protocol)
{
    if (EqualsIgnoringCase(protocol, "tcp"))
        return Client::PROTO_TCP;
    if (EqualsIgnoringCase(protocol, "udp"))
        return Client::PROTO_UDP;
    throw LocalException(L"UPnP client: could not resolve protocol");
}

// Under the cache's write lock; a failure leaves the cache as it was.
void RefreshCache(const ClientLib& lib, RouterMappingsCache& cache)
{
    GetLog().AppendDebug("Refreshing UPnP ports state cache...");
    std::vector<RouterMapping> mappings;
    for (const RouterEntry& entry : ListRouter(lib))
        mappings.push_back(RouterMapping{entry.externalPort, entry.internalClient, entry.internalPort,
                                         ResolveProto(entry.protocol), entry.description,
                                         IsOurDescription(entry.description)});
    cache.Replace(std::move(mappings));
}

// True when deleted, false when the router had nothing there.
bool DeleteOnRouter(const ClientLib& lib, const std::string& externalPort, const std::string& protocol)
{
    const int result = lib.DeletePortMapping(externalPort, protocol);
    if (result == 0)
        return true;
    // An entry already gone is no error: a forced add deletes without looking first, and a free
    // port must not make it fail.
    if (result == kNoSuchEntryCode)
        return false;
    throw ClientLib::Exception(
        FormatWide(L"Could not delete UPnP port mapping for %1% port %2% (%3%)", protocol, externalPort, result)
            .c_str());
}

// Compares all four fields as text, ignoring case only: ports "80" and "080" would count as
// different.
bool IsSameForwarding(const RouterEntry& entry, const std::string& externalPort, const std::string& host,
                      const std::string& port, const std::string& protocol)
{
    return EqualsIgnoringCase(entry.externalPort, externalPort) && EqualsIgnoringCase(entry.protocol, protocol) &&
           EqualsIgnoringCase(entry.internalClient, host) && EqualsIgnoringCase(entry.internalPort, port);
}

} // namespace

// Discovery runs inside the ClientLib constructor, so making a Client takes router time and throws
// when no device is found.
Client::Client() : m_lib(new ClientLib()) {}

Client::~Client()
{
    // The claim is recorded under this object's address, so it has to go before the object does.
    // The mapping itself stays on the router unless DeletePortMapping was called.
    ReleaseForwarding(this);
    delete m_lib;
}

const std::string& Client::GetLocalIpAddress() const
{
    return m_lib->GetLanAddress();
}

// Asks the router on each call, without the cache or its lock. A call past its deadline throws
// like any other nonzero code.
std::string Client::GetExternalIpAddress() const
{
    std::string address;
    if (m_lib->GetExternalIpAddress(address) != 0)
        throw ClientLib::Exception(L"Could not get external address for UPnP device");
    AppendDebugFormatted(GetLog(), "External address for UPnP device: %1%.", address);
    return address;
}

// Works in a fixed order under one exclusive lock: claim, list, delete the id's outdated entries,
// clear the wanted port, add. A failure throws without restoring what was already deleted, and the
// claim stays until it is released.
void Client::AddPortMapping(const std::string& externalPort, const std::string& destinationHost,
                            const std::string& destinationPort, Proto proto, const std::string& id, bool isForce)
{
    const std::string protocol = ProtoToStr(proto);
    Singletons::LogPolicy& log = GetLog();
    RouterMappingsCache& cache = RouterMappingsCache::GetInstance();
    std::unique_lock<std::shared_mutex> lock(cache.GetLock());
    ClaimForwarding(this, id, externalPort, protocol);
    std::vector<RouterEntry> entries = ListRouter(*m_lib);

    // An edited rule keeps its owner id: what it forwarded before must not stay open beside the new one.
    std::vector<RouterEntry> remaining;
    for (const RouterEntry& entry : entries) {
        // Suppose the id owns TCP 8080 and now asks for TCP 8081: the ports differ, so the 8080
        // entry is deleted, unless another Client claims it. An entry that already matches the
        // request in full is kept for the port check below.
        if (IsOwnedBy(entry.description, id) &&
            !IsSameForwarding(entry, externalPort, destinationHost, destinationPort, protocol) &&
            !IsClaimedByAnother(this, id, entry.externalPort, entry.protocol)) {
            // Comes before the call because a deletion that throws, or is given up at the
            // deadline, may still have changed the router.
            cache.Invalidate();
            DeleteOnRouter(*m_lib, entry.externalPort, entry.protocol);
            AppendDebugFormatted(log, "Deleted UPnP port mapping %1% %2% to %3%:%4%.", entry.protocol,
                                 entry.externalPort, entry.internalClient, entry.internalPort);
        } else {
            // Entries just deleted must not reach the port check: the id's own old mapping on this
            // port, with another destination, would otherwise be taken for a conflict.
            remaining.push_back(entry);
        }
    }

    // Whatever holds the port for this protocol is deleted unseen, whoever owns it. The result is
    // ignored, since a free port answers false.
    if (isForce) {
        cache.Invalidate();
        DeleteOnRouter(*m_lib, externalPort, protocol);
    } else {
        // Routers keep TCP and UDP apart: only an entry of the same protocol can stand in the way.
        for (const RouterEntry& entry : remaining) {
            if (!EqualsIgnoringCase(entry.externalPort, externalPort) || !EqualsIgnoringCase(entry.protocol, protocol))
                continue;
            // Only the destination decides, not the owner. With TCP 8080 going to port 80 of a
            // host, a request for the same host and port 80 recreates the entry under this id,
            // while one for port 81 throws before anything is added.
            if (!EqualsIgnoringCase(entry.internalClient, destinationHost) ||
                !EqualsIgnoringCase(entry.internalPort, destinationPort))
                throw ConnectionOpeningException(
                    FormatWide(L"Could not add new UPnP port mapping: port %1% already used by another application",
                               externalPort)
                        .c_str());
            AppendDebugFormatted(log, "Recreating UPnP port mapping: %1% to %2%:%3% (\"%4%\")...",
                                 entry.externalPort, entry.internalClient, entry.internalPort, entry.description);
            cache.Invalidate();
            DeleteOnRouter(*m_lib, externalPort, protocol);
            break;
        }
    }

    // Needed even when nothing was deleted: a list read before the addition would lack the new
    // mapping.
    cache.Invalidate();
    // The internal port goes before the host here, the reverse of this method's own parameters.
    // All are strings, so the compiler would not notice a swap.
    const int result = m_lib->AddPortMapping(externalPort, destinationPort, destinationHost,
                                             MakeMappingDescription(m_lib->GetLanAddress(), id), protocol);
    if (result != 0)
        throw ClientLib::Exception(FormatWide(L"Could not add new UPnP port mapping %1% %2% to %3%:%4% (%5%)",
                                              protocol, externalPort, destinationHost, destinationPort, result)
                                       .c_str());
    AppendDebugFormatted(log, "Added new port mapping %1% %2% to %3%:%4%.", protocol, externalPort, destinationHost,
                         destinationPort);
}

// A hit in a fresh cache costs only the shared lock. A miss is never trusted: the router is listed
// again, at most once per call, before false can be returned.
bool Client::CheckMapping(const std::string& externalPort, const std::string& destinationHost,
                          const std::string& destinationPort, Proto proto, const std::string& id) const
{
    // Claiming here also covers a mapping that was on the router already and that this object
    // never added. The claim stays when the answer is false.
    ClaimForwarding(this, id, externalPort, ProtoToStr(proto));
    RouterMappingsCache& cache = RouterMappingsCache::GetInstance();
    auto find = [&] { return cache.Find(externalPort, destinationHost, destinationPort, proto, id); };
    bool wasFresh = false;
    {
        std::shared_lock<std::shared_mutex> lock(cache.GetLock());
        wasFresh = cache.IsFresh();
        if (wasFresh && find())
            return true;
    }
    {
        // A shared lock cannot be upgraded, so it was released and the state is tested again. If
        // the cache was fresh and missed, the router is listed in any case; if it was stale, a
        // list another caller stored meanwhile is enough, provided it holds the mapping.
        std::unique_lock<std::shared_mutex> lock(cache.GetLock());
        // Another caller may have listed the router meanwhile.
        if (wasFresh || !cache.IsFresh() || !find())
            RefreshCache(*m_lib, cache);
        if (find())
            return true;
    }
    std::shared_lock<std::shared_mutex> lock(cache.GetLock());
    return find();
}

// Deletes every entry the id owns that no other Client claims, and returns true when at least one
// was deleted. Exceptions from the router end in the debug log and give false, even if an earlier
// entry was already deleted.
bool Client::DeletePortMapping(const std::string& id)
{
    Singletons::LogPolicy& log = GetLog();
    try {
        RouterMappingsCache& cache = RouterMappingsCache::GetInstance();
        std::unique_lock<std::shared_mutex> lock(cache.GetLock());
        // Released before the listing, so that the claim goes even when the router cannot be read.
        ReleaseForwarding(this);
        bool isFound = false;
        bool isDeleted = false;
        for (const RouterEntry& entry : ListRouter(*m_lib)) {
            if (!IsOwnedBy(entry.description, id) || IsClaimedByAnother(this, id, entry.externalPort, entry.protocol))
                continue;
            // Kept apart from isDeleted so that the log can tell an unknown id from an entry that
            // vanished between listing and deletion.
            isFound = true;
            cache.Invalidate();
            const bool isEntryDeleted = DeleteOnRouter(*m_lib, entry.externalPort, entry.protocol);
            AppendDebugFormatted(log,
                                 isEntryDeleted ? "Deleted UPnP port mapping %1% %2% to %3%:%4%."
                                                : "Could not delete UPnP port mapping %1% %2% to %3%:%4%.",
                                 entry.protocol, entry.externalPort, entry.internalClient, entry.internalPort);
            isDeleted = isDeleted || isEntryDeleted;
        }
        if (!isFound)
            AppendDebugFormatted(log, "Could not find UPnP port mapping with ID \"%1%\" for deletion.", id);
        return isDeleted;
    } catch (const LocalException& e) {
        AppendDebugFormatted(log, "Error in Mods::Upnp::Client::RemovePortMapping: %1%.", Narrow(e.GetWhat()));
    } catch (const std::exception& e) {
        AppendDebugFormatted(log, "Error (std) in Mods::Upnp::Client::RemovePortMapping: \"%1%\".", e.what());
    } catch (...) {
        log.AppendDebug("Unknown error in Mods::Upnp::Client::RemovePortMapping.");
    }
    return false;
}

} // namespace Upnp
} // namespace Mods
} // namespace Korvane
