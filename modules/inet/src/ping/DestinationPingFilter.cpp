/*
 * Measures how fast a rule's network destinations answer pings and reorders them by the result.
 * The constructor records those destinations and registers the filter if there are any. PingAll
 * then refreshes the recorded times and tells whether neighbours are out of order, while
 * ChangeRule sorts a copy of the records and writes the endpoints back into the rule.
 * PingDestination supplies the measured times; its failure value is the largest uint32_t, so
 * destinations that cannot be reached sort last.
 */
#include "ping/DestinationPingFilter.h"

#include "ping/PingThread.h"

#include <Korvane/Error.h>
#include <Korvane/Exceptions.h>
#include <Korvane/Log.h>
#include <Korvane/Mods/Inet/InetEndpointAddress.h>
#include <Korvane/Rules.h>

#include <ace/INET_Addr.h>

#include <algorithm>
#include <string>

namespace Korvane {
namespace Mods {
namespace Inet {

namespace {

std::string Ansi(const BasicString<wchar_t>& text)
{
    return ConvertString(text).GetCStr();
}

// The endpoint's addresses that are network addresses: the combined one, or the read and then the write one.
std::vector<SharedPtr<const EndpointAddress>> NetworkAddresses(const RuleEndpoint& endpoint)
{
    std::vector<SharedPtr<const EndpointAddress>> addresses;
    // The cast yields null for other kinds of address and for an empty pointer, so neither is
    // added. The static_cast in Resolve relies on this.
    const auto add = [&addresses](SharedPtr<const EndpointAddress> address) {
        if (dynamic_cast<const InetEndpointAddress*>(address.Get()) != nullptr)
            addresses.push_back(address);
    };
    if (endpoint.IsCombined()) {
        add(endpoint.GetCombinedAddress());
    } else {
        add(endpoint.GetReadAddress());
        add(endpoint.GetWriteAddress());
    }
    return addresses;
}

// An unresolvable host, or one that resolves to nothing, counts as a failed ping of that address.
bool Resolve(const EndpointAddress& address, sockaddr_in& resolved)
{
    try {
        const ACE_INET_Addr& ace = static_cast<const InetEndpointAddress&>(address).GetAceInetAddr();
        // A wildcard address names no host to ping, and the pinger takes only IPv4 addresses.
        if (ace.get_type() != AF_INET || ace.is_any())
            return false;
        resolved = *static_cast<const sockaddr_in*>(ace.get_addr());
        return true;
    } catch (const LocalException&) {
        return false;
    }
}

} // namespace

bool IsNetworkDestination(const RuleEndpoint& endpoint)
{
    try {
        return !NetworkAddresses(endpoint).empty();
    } catch (const LocalException&) {
        // An endpoint whose addresses cannot be read is treated like a pipe or serial one: it is
        // not pinged and keeps its position.
        return false;
    }
}

// Pings the addresses one after another and gives up at the first failure, so an average is
// returned only when every address has answered. Read and write addresses that take 10 and 21 ms
// give 31 / 2 = 15.
uint32_t PingDestination(RuleEndpoint& endpoint, Pinger& pinger)
{
    Singletons::LogPolicy& log = GetLog();
    const std::string uuid = Ansi(endpoint.GetUuid());
    std::vector<SharedPtr<const EndpointAddress>> addresses;
    try {
        addresses = NetworkAddresses(endpoint);
    } catch (const LocalException&) {
        return DestinationPingFilter::FAILED_PING;
    }
    // Also keeps the average at the end from dividing by zero.
    if (addresses.empty())
        return DestinationPingFilter::FAILED_PING;
    // 64 bits wide, so that adding 32-bit times cannot overflow.
    uint64_t sum = 0;
    for (const SharedPtr<const EndpointAddress>& address : addresses) {
        sockaddr_in resolved{};
        if (!Resolve(*address, resolved)) {
            // No ping was sent and there is no outcome to quote, so EDESTADDRREQ is reported for
            // the missing address.
            if (log.IsSystemErrorsRegistrationOn())
                log.AppendSystemError("Ping failed with the system error \"" +
                                      Ansi(Error(EDESTADDRREQ).GetString()) + " (" + std::to_string(EDESTADDRREQ) +
                                      "), endpoint \"" + uuid + ".");
            return DestinationPingFilter::FAILED_PING;
        }
        const PingOutcome outcome = pinger.Ping(resolved);
        if (outcome.kind == PingOutcome::TIMED_OUT) {
            AppendDebugFormatted(log, "Timeout of exceeded for ping address from the endpoint \"%1%\".", uuid);
            return DestinationPingFilter::FAILED_PING;
        }
        if (outcome.kind == PingOutcome::FAILED) {
            if (log.IsSystemErrorsRegistrationOn())
                log.AppendSystemError("Ping failed with the system error \"" + Ansi(Error(outcome.error).GetString()) +
                                      " (" + std::to_string(outcome.error) + "), endpoint \"" + uuid + ".");
            return DestinationPingFilter::FAILED_PING;
        }
        sum += outcome.milliseconds;
        AppendDebugFormatted(log, "Ping time for address from the endpoint \"%1%\" is %2% msec.", uuid,
                             outcome.milliseconds);
    }
    return static_cast<uint32_t>(sum / addresses.size());
}

DestinationPingFilter::DestinationPingFilter(SharedPtr<TunnelRule> rule, SharedPtr<RecursiveMutex> ruleMutex)
    : Filter(rule, ruleMutex), m_isRegistered(false)
{
    {
        // The lock covers the reading of the destinations and is released with this block, before
        // the filter is registered.
        UniquePtr<Lock> lock = LockRule();
        const Collection<RuleEndpoint>& destinations = GetRule().GetDestinations();
        for (uint32_t i = 0; i < destinations.GetSize(); ++i) {
            if (IsNetworkDestination(destinations[i]))
                m_records.push_back(Record{destinations[i], 0});
        }
    }
    const std::string ruleUuid = Ansi(rule->GetUuid());
    if (m_records.empty()) {
        AppendDebugFormatted(GetLog(), "Destinations pinging not started, rule %1%, filter %2%.", ruleUuid,
                             GetInstanceId());
        return;
    }
    // Comes after the records are complete, because PingAll uses them on the pinging thread.
    RegisterPingFilter(*this);
    m_isRegistered = true;
    AppendDebugFormatted(GetLog(), "Destinations pinging started, rule %1%, filter %2%.", ruleUuid, GetInstanceId());
}

DestinationPingFilter::~DestinationPingFilter()
{
    if (m_isRegistered)
        UnregisterPingFilter(*this);
    AppendDebugFormatted(GetLog(), "Destinations pinging stopped, filter %1%.", GetInstanceId());
}

// Compares each new time with both neighbours in the list: with 30 and 50 recorded, a new 60 for
// the first destination exceeds 50 and reports a change. Recorded times start at 0, so in the
// first pass any nonzero time ahead of a successor does the same.
bool DestinationPingFilter::PingAll(Pinger& pinger)
{
    bool isChanged = false;
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        const uint32_t time = PingDestination(m_records[i].endpoint, pinger);
        m_records[i].time = time;
        // The predecessor was measured in this pass, the successor still holds the last pass's time.
        if (!isChanged)
            isChanged = (i > 0 && time < m_records[i - 1].time) ||
                        (i + 1 < m_records.size() && time > m_records[i + 1].time);
    }
    return isChanged;
}

// Take destinations A, P and B, where P is a pipe, A needs 40 ms and B 10 ms. The positions are 0
// and 2 and the sorted snapshot is B, A: B goes to 0, A to 2, and P stays at 1.
void DestinationPingFilter::ChangeRule(TunnelRule& rule)
{
    Singletons::LogPolicy& log = GetLog();
    Collection<RuleEndpoint>& destinations = rule.GetDestinations();
    std::vector<Record> snapshot = m_records;
    std::vector<uint32_t> positions;
    std::vector<std::wstring> uuids;
    std::unique_ptr<Pinger> pinger;
    for (uint32_t i = 0; i < destinations.GetSize(); ++i) {
        if (!IsNetworkDestination(destinations[i]))
            continue;
        positions.push_back(i);
        uuids.push_back(destinations[i].GetUuid().GetCStr());
        const auto known = std::find_if(snapshot.begin(), snapshot.end(), [&](const Record& record) {
            return record.endpoint.GetUuid() == destinations[i].GetUuid();
        });
        if (known != snapshot.end())
            continue;
        // Opened only when an unrecorded destination turns up. If no pinger can be had, the
        // destination keeps FAILED_PING and sorts behind the measured ones.
        if (!pinger)
            pinger = OpenPinger();
        Record added{destinations[i], FAILED_PING};
        if (pinger)
            added.time = PingDestination(added.endpoint, *pinger);
        snapshot.push_back(added);
        AppendDebugFormatted(log, "New endpoint %1% has been added to the destination pinging list.",
                             Ansi(destinations[i].GetUuid()));
    }
    // By now each network destination has a record, so with distinct UUIDs a different size means
    // that records of departed destinations remain. Left in, they could be written back into the
    // rule.
    if (snapshot.size() != positions.size()) {
        snapshot.erase(std::remove_if(snapshot.begin(), snapshot.end(),
                                      [&](const Record& record) {
                                          const bool gone = std::find(uuids.begin(), uuids.end(),
                                                                      record.endpoint.GetUuid().GetCStr()) == uuids.end();
                                          if (gone)
                                              AppendDebugFormatted(
                                                  log, "Endpoint %1% has been removed from the destination pinging list.",
                                                  Ansi(record.endpoint.GetUuid()));
                                          return gone;
                                      }),
                       snapshot.end());
    }
    // Stable, so that destinations with equal times, such as several failed ones, keep their
    // relative order.
    std::stable_sort(snapshot.begin(), snapshot.end(),
                     [](const Record& a, const Record& b) { return a.time < b.time; });
    bool isChanged = false;
    for (std::size_t k = 0; k < positions.size() && k < snapshot.size(); ++k) {
        RuleEndpoint& destination = destinations[positions[k]];
        if (destination.GetUuid() != snapshot[k].endpoint.GetUuid()) {
            // The endpoint comes from the snapshot, not from the destinations, so one that is
            // overwritten here can still be placed at a later position.
            destination = snapshot[k].endpoint;
            isChanged = true;
        }
    }
    if (isChanged && log.IsDebugRegistrationOn()) {
        std::string order;
        for (uint32_t i = 0; i < destinations.GetSize(); ++i)
            order += (i == 0 ? "" : ", ") + Ansi(destinations[i].GetUuid());
        AppendDebugFormatted(log, "Destinations order has been changed, new order: %1%.", order);
    }
}

} // namespace Inet
} // namespace Mods
} // namespace Korvane
