/*
 * Groups service rules and tunnel rules in one object and converts them to and from XML. The two
 * typed sets are thin layers over the collection template, and RuleSet owns one of each. Reading
 * happens in a constructor; writing ends in the static GetXml overloads, which the member versions
 * call with the set's own rules.
 */
#include <Korvane/RuleSet.h>

#include "model/RuleSetXml.h"

#include <utility>

namespace Korvane {

TunnelRuleSet::TunnelRuleSet() = default;
TunnelRuleSet::TunnelRuleSet(uint32_t reserved) : Collection<TunnelRule>(reserved) {}
TunnelRuleSet::TunnelRuleSet(const TunnelRuleSet& other) = default;
TunnelRuleSet::~TunnelRuleSet() = default;

TunnelRuleSet& TunnelRuleSet::operator=(const TunnelRuleSet& other)
{
    // The copy is finished before anything changes, so a failure leaves this set as it was.
    TunnelRuleSet copy(other);
    Swap(copy);
    return *this;
}

void TunnelRuleSet::Swap(TunnelRuleSet& other)
{
    // The base must be named here: a plain Swap(other) would pick this same method and recurse
    // without end.
    Collection<TunnelRule>::Swap(other);
}

ServiceRuleSet::ServiceRuleSet() = default;
ServiceRuleSet::ServiceRuleSet(uint32_t reserved) : Collection<ServiceRule>(reserved) {}
ServiceRuleSet::ServiceRuleSet(const ServiceRuleSet& other) = default;
ServiceRuleSet::~ServiceRuleSet() = default;

ServiceRuleSet& ServiceRuleSet::operator=(const ServiceRuleSet& other)
{
    ServiceRuleSet copy(other);
    Swap(copy);
    return *this;
}

void ServiceRuleSet::Swap(ServiceRuleSet& other)
{
    Collection<ServiceRule>::Swap(other);
}

class RuleSet::Implementation
{
public:
    ServiceRuleSet services;
    TunnelRuleSet tunnels;
};

RuleSet::RuleSet() : m_implementation(new Implementation())
{
}

RuleSet::RuleSet(const BasicString<wchar_t>& xml) : m_implementation(new Implementation())
{
    // When a constructor throws, the destructor does not run, so the half-filled object has to be
    // freed here before the exception goes on.
    try {
        ReadRuleSetXml(xml, m_implementation->services, m_implementation->tunnels);
    } catch (...) {
        delete m_implementation;
        throw;
    }
}

// The braces fill the members in their declaration order, services before tunnels.
RuleSet::RuleSet(const ServiceRuleSet& services, const TunnelRuleSet& tunnels)
    : m_implementation(new Implementation{services, tunnels})
{
}

RuleSet::RuleSet(const RuleSet& other) : m_implementation(new Implementation(*other.m_implementation))
{
}

RuleSet& RuleSet::operator=(const RuleSet& other)
{
    RuleSet copy(other);
    Swap(copy);
    return *this;
}

RuleSet::~RuleSet()
{
    delete m_implementation;
}

void RuleSet::Swap(RuleSet& other)
{
    std::swap(m_implementation, other.m_implementation);
}

// Gives access to the set itself, so changes made through it show up in GetSize and GetXml.
ServiceRuleSet& RuleSet::GetServices()
{
    return m_implementation->services;
}

const ServiceRuleSet& RuleSet::GetServices() const
{
    return m_implementation->services;
}

TunnelRuleSet& RuleSet::GetTunnels()
{
    return m_implementation->tunnels;
}

const TunnelRuleSet& RuleSet::GetTunnels() const
{
    return m_implementation->tunnels;
}

uint32_t RuleSet::GetSize() const
{
    // Counts both kinds: 2 services and 3 tunnels give 5.
    return m_implementation->services.GetSize() + m_implementation->tunnels.GetSize();
}

void RuleSet::Append(const ServiceRule& rule)
{
    // The rule's type selects the set, so the order in which services and tunnels were appended
    // relative to each other is not kept.
    m_implementation->services.Append(rule);
}

void RuleSet::Append(const TunnelRule& rule)
{
    m_implementation->tunnels.Append(rule);
}

void RuleSet::GetXml(BasicString<unsigned char>& out) const
{
    GetXml(m_implementation->services, m_implementation->tunnels, out);
}

void RuleSet::GetXml(BasicString<wchar_t>& out) const
{
    GetXml(m_implementation->services, m_implementation->tunnels, out);
}

void RuleSet::GetXml(const ServiceRuleSet& services, const TunnelRuleSet& tunnels, BasicString<unsigned char>& out)
{
    WriteRuleSetXml(services, tunnels, out);
}

void RuleSet::GetXml(const ServiceRuleSet& services, const TunnelRuleSet& tunnels, BasicString<wchar_t>& out)
{
    // The writer produces bytes only, so the wide text is made by converting a finished UTF-8
    // document.
    BasicString<unsigned char> utf8;
    WriteRuleSetXml(services, tunnels, utf8);
    ConvertString(utf8, out);
}

} // namespace Korvane
