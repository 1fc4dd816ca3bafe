/*
 * Keeps the rule endpoint and its address for an acceptor behind a private implementation object,
 * and accepts every peer in its own peer check.
 */
#include <Korvane/Acceptor.h>
#include <Korvane/Connection.h>
#include <Korvane/EndpointAddress.h>

namespace Korvane {

class Acceptor::Implementation
{
public:
    Implementation(const RuleEndpoint& ruleEndpoint, SharedPtr<const EndpointAddress> ruleEndpointAddress)
        : ruleEndpoint(ruleEndpoint), ruleEndpointAddress(ruleEndpointAddress)
    {
    }

    // Only a reference is kept, so the endpoint must outlive the acceptor; the address is shared
    // and stays alive with it.
    const RuleEndpoint& ruleEndpoint;
    SharedPtr<const EndpointAddress> ruleEndpointAddress;
};

Acceptor::Acceptor(const RuleEndpoint& ruleEndpoint, SharedPtr<const EndpointAddress> ruleEndpointAddress)
    : m_implementation(new Implementation(ruleEndpoint, ruleEndpointAddress))
{
}

Acceptor::~Acceptor()
{
    delete m_implementation;
}

// Leaves the string untouched, as there is no refusal to explain.
bool Acceptor::IsFromExpectedPeer(Connection&, std::string&)
{
    return true;
}

const RuleEndpoint& Acceptor::GetRuleEndpoint() const
{
    return m_implementation->ruleEndpoint;
}

SharedPtr<const EndpointAddress> Acceptor::GetRuleEndpointAddress()
{
    return m_implementation->ruleEndpointAddress;
}

} // namespace Korvane
