/*
 * Implements a rule that holds a list of services, kept in a heap object that each ServiceRule
 * owns alone; copying duplicates it, and assignment goes through a copy and Swap.
 */
#include <Korvane/Rules.h>

#include <Korvane/Uuid.h>

#include <utility>

namespace Korvane {

class ServiceRule::Implementation
{
public:
    Collection<Service> services;
};

ServiceRule::ServiceRule() : m_serviceImplementation(new Implementation())
{
}

ServiceRule::ServiceRule(const BasicString<wchar_t>& uuid) : Rule(uuid), m_serviceImplementation(new Implementation())
{
}

ServiceRule::ServiceRule(const ServiceRule& other)
    : Rule(other), m_serviceImplementation(new Implementation(*other.m_serviceImplementation))
{
}

ServiceRule& ServiceRule::operator=(const ServiceRule& other)
{
    ServiceRule copy(other);
    // The copy is made before anything changes, so a throw leaves this rule as it was;
    // self-assignment works too.
    Swap(copy);
    return *this;
}

ServiceRule::~ServiceRule()
{
    delete m_serviceImplementation;
}

void ServiceRule::Swap(ServiceRule& other)
{
    Rule::Swap(other);
    std::swap(m_serviceImplementation, other.m_serviceImplementation);
}

Collection<ServiceRule::Service>& ServiceRule::GetServices()
{
    return m_serviceImplementation->services;
}

const Collection<ServiceRule::Service>& ServiceRule::GetServices() const
{
    return m_serviceImplementation->services;
}

void ServiceRule::SetServices(const Collection<Service>& services)
{
    m_serviceImplementation->services = services;
}

ServiceRule ServiceRule::MakeCopy() const
{
    ServiceRule copy(*this);
    // The copy is a rule of its own, so it must not share the original's UUID.
    copy.SetUuid(Helpers::GenerateUuid());
    return copy;
}

} // namespace Korvane
