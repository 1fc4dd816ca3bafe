/*
 * Implements a rule with inputs, destinations, filters and a connection limit. The data sits in a
 * heap object that each TunnelRule owns alone: copying duplicates it, assignment goes through a
 * copy and Swap, and the destructor frees it. The non-const getters hand out the stored
 * collections themselves, so callers edit the rule in place, and MakeCopy uses this to renew the
 * endpoints of the copy.
 */
#include <Korvane/Rules.h>

#include <Korvane/Uuid.h>

#include <utility>

namespace Korvane {

class TunnelRule::Implementation
{
public:
    Collection<RuleEndpoint> inputs;
    Collection<RuleEndpoint> destinations;  // in the order they are tried
    Collection<BasicString<wchar_t>> filters;
    // Starts at 0 in a new rule and is copied along with the collections.
    unsigned long acceptedConnectionsLimit = 0;
};

namespace {

// Puts the result of each endpoint's MakeCopy in its place, so count and order stay, and the order
// matters for destinations.
void RenewEndpoints(Collection<RuleEndpoint>& endpoints)
{
    for (uint32_t i = 0; i < endpoints.GetSize(); ++i)
        endpoints[i] = endpoints[i].MakeCopy();
}

} // namespace

TunnelRule::TunnelRule() : m_tunnelImplementation(new Implementation())
{
}

TunnelRule::TunnelRule(const BasicString<wchar_t>& uuid) : Rule(uuid), m_tunnelImplementation(new Implementation())
{
}

TunnelRule::TunnelRule(const TunnelRule& other)
    : Rule(other), m_tunnelImplementation(new Implementation(*other.m_tunnelImplementation))
{
}

TunnelRule& TunnelRule::operator=(const TunnelRule& other)
{
    TunnelRule copy(other);
    // The old data leaves with the local copy, which frees it on return.
    Swap(copy);
    return *this;
}

TunnelRule::~TunnelRule()
{
    delete m_tunnelImplementation;
}

void TunnelRule::Swap(TunnelRule& other)
{
    Rule::Swap(other);
    std::swap(m_tunnelImplementation, other.m_tunnelImplementation);
}

Collection<RuleEndpoint>& TunnelRule::GetInputs()
{
    return m_tunnelImplementation->inputs;
}

const Collection<RuleEndpoint>& TunnelRule::GetInputs() const
{
    return m_tunnelImplementation->inputs;
}

void TunnelRule::SetInputs(const Collection<RuleEndpoint>& inputs)
{
    m_tunnelImplementation->inputs = inputs;
}

Collection<RuleEndpoint>& TunnelRule::GetDestinations()
{
    return m_tunnelImplementation->destinations;
}

const Collection<RuleEndpoint>& TunnelRule::GetDestinations() const
{
    return m_tunnelImplementation->destinations;
}

void TunnelRule::SetDestinations(const Collection<RuleEndpoint>& destinations)
{
    m_tunnelImplementation->destinations = destinations;
}

Collection<BasicString<wchar_t>>& TunnelRule::GetFilters()
{
    return m_tunnelImplementation->filters;
}

const Collection<BasicString<wchar_t>>& TunnelRule::GetFilters() const
{
    return m_tunnelImplementation->filters;
}

void TunnelRule::SetFilters(const Collection<BasicString<wchar_t>>& filters)
{
    m_tunnelImplementation->filters = filters;
}

unsigned long TunnelRule::GetAcceptedConnectionsLimit() const
{
    return m_tunnelImplementation->acceptedConnectionsLimit;
}

void TunnelRule::SetAcceptedConnectionsLimit(unsigned long limit)
{
    m_tunnelImplementation->acceptedConnectionsLimit = limit;
}

TunnelRule TunnelRule::MakeCopy() const
{
    TunnelRule copy(*this);
    copy.SetUuid(Helpers::GenerateUuid());
    // Only the copy's endpoints are replaced; it has an Implementation of its own, so the original
    // rule is left alone.
    RenewEndpoints(copy.GetInputs());
    RenewEndpoints(copy.GetDestinations());
    return copy;
}

} // namespace Korvane
