/*
 * Defines the worker's records of active rules, tunnels and services, and the Boost.MultiIndex
 * containers that find them by key. The containers read their keys out of the stored elements, so
 * a key must not change while its element is inside. Nothing here locks; the worker guards the
 * tables with its own mutexes.
 */
#pragma once

#include "engine/worker/ServerWorker.h"

#include <Korvane/Filter.h>
#include <Korvane/Rules.h>
#include <Korvane/Service.h>

#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/mem_fun.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index/sequenced_index.hpp>
#include <boost/multi_index_container.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Korvane {

class AcceptHandler;
class Tunnel;

namespace WorkerTables {

namespace mi = boost::multi_index;

// Strings that compare equal must give the same GetHash value, or lookups by UUID would miss
// existing entries.
struct UuidHash
{
    std::size_t operator()(const BasicString<wchar_t>& uuid) const { return uuid.GetHash(); }
};

// The rule UUID of a service, through its rule.
struct ServiceRuleUuid
{
    typedef BasicString<wchar_t> result_type;
    // Dereferences the service whenever the index needs its key, so a null pointer must not be
    // inserted.
    const result_type& operator()(const std::shared_ptr<Service>& service) const
    {
        return service->GetRule().GetUuid();
    }
};

} // namespace WorkerTables

struct ServerWorker::OpenedEndpoint
{
    BasicString<wchar_t> endpointUuid;
    std::shared_ptr<AcceptHandler> handler;
};

struct ServerWorker::ActiveRule
{
    // Unique by endpoint UUID: inserting a second endpoint with the same UUID leaves the first in
    // place and drops the new one.
    typedef WorkerTables::mi::multi_index_container<
        OpenedEndpoint,
        WorkerTables::mi::indexed_by<WorkerTables::mi::hashed_unique<
            WorkerTables::mi::member<OpenedEndpoint, BasicString<wchar_t>, &OpenedEndpoint::endpointUuid>,
            WorkerTables::UuidHash>>>
        OpenedEndpoints;

    BasicString<wchar_t> uuid;
    OpenedEndpoints endpoints;
    bool isTunnel;
};

// The running state of one active tunnel rule, shared by its accept handlers and its tunnels.
struct ServerWorker::RuleInfo
{
    SharedPtr<TunnelRule> rule;
    // Filters lock it to change the rule.
    SharedPtr<RecursiveMutex> ruleMutex;
    std::vector<SharedPtr<Filter>> filters;
    std::atomic<uint64_t> acceptedConnections{0};
};

// A live tunnel under the keys the worker finds it by.
struct ServerWorker::TunnelEntry
{
    // Copied from the tunnel, as Tunnel is only declared here and the index needs a member it can
    // read.
    uint64_t id;
    BasicString<wchar_t> ruleUuid;
    std::shared_ptr<Tunnel> tunnel;
};

namespace WorkerTables {

// An insert does not replace a rule with the same UUID, which is why UpdateTunnelRule erases the
// former entry first.
typedef mi::multi_index_container<
    ServerWorker::ActiveRule,
    mi::indexed_by<mi::hashed_unique<
        mi::member<ServerWorker::ActiveRule, BasicString<wchar_t>, &ServerWorker::ActiveRule::uuid>, UuidHash>>>
    RuleTable;

struct ById
{
};
struct ByRule
{
};

// Ids are unique but rule UUIDs are not: a rule with two static inputs has two entries under one
// ByRule key.
typedef mi::multi_index_container<
    ServerWorker::TunnelEntry,
    mi::indexed_by<
        mi::ordered_unique<mi::tag<ById>,
                           mi::member<ServerWorker::TunnelEntry, uint64_t, &ServerWorker::TunnelEntry::id>>,
        mi::hashed_non_unique<
            mi::tag<ByRule>,
            mi::member<ServerWorker::TunnelEntry, BasicString<wchar_t>, &ServerWorker::TunnelEntry::ruleUuid>,
            UuidHash>>>
    TunnelTable;

// Retried in the order the rules failed.
typedef mi::multi_index_container<
    TunnelRule,
    mi::indexed_by<mi::sequenced<>,
                   mi::hashed_unique<mi::tag<ByRule>,
                                     mi::const_mem_fun<Rule, const BasicString<wchar_t>&, &Rule::GetUuid>,
                                     UuidHash>>>
    CheckingList;

// Boost's extractor follows the shared_ptr by itself to reach GetInstanceId; the rule UUID takes
// the extra step in ServiceRuleUuid.
typedef mi::multi_index_container<
    std::shared_ptr<Service>,
    mi::indexed_by<mi::ordered_unique<mi::tag<ById>, mi::const_mem_fun<Instance, uint64_t, &Instance::GetInstanceId>>,
                   mi::hashed_non_unique<mi::tag<ByRule>, ServiceRuleUuid, UuidHash>>>
    ServiceTable;

} // namespace WorkerTables
} // namespace Korvane
