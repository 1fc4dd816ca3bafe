#pragma once

#include <Korvane/Collection.h>
#include <Korvane/Endpoint.h>
#include <Korvane/String.h>

namespace Korvane {

// What every rule has: identity, a name, the severity the user chose for its errors and an enabled flag.
class KORVANE_API Rule
{
public:
    // Kept with the rule and stored in the rule-set XML; nothing in the core acts on it.
    enum ErrorsTreatment
    {
        ERRORS_TREATMENT_INFO = 0,
        ERRORS_TREATMENT_WARN = 1,
        ERRORS_TREATMENT_ERROR = 2
    };

    // A new UUID, no name, ERRORS_TREATMENT_ERROR, enabled.
    Rule();
    explicit Rule(const BasicString<wchar_t>& uuid);
    Rule(const Rule& other);
    Rule& operator=(const Rule& other);
    virtual ~Rule();

    void Swap(Rule& other);

    const BasicString<wchar_t>& GetUuid() const;
    const BasicString<wchar_t>& GetName() const;
    void SetName(const BasicString<wchar_t>& name);
    ErrorsTreatment GetErrorsTreatment() const;
    void SetErrorsTreatment(ErrorsTreatment treatment);
    bool IsEnabled() const;
    void Enable(bool isEnabled);

protected:
    void SetUuid(const BasicString<wchar_t>& uuid);

private:
    class Implementation;
    Implementation* m_implementation;
};

// Forwards every connection accepted on an input to the first destination, in list order, that answers.
class KORVANE_API TunnelRule : public Rule
{
public:
    TunnelRule();
    explicit TunnelRule(const BasicString<wchar_t>& uuid);
    // Deep: every rule endpoint is copied with its UUID.
    TunnelRule(const TunnelRule& other);
    TunnelRule& operator=(const TunnelRule& other);
    virtual ~TunnelRule();

    void Swap(TunnelRule& other);

    Collection<RuleEndpoint>& GetInputs();
    const Collection<RuleEndpoint>& GetInputs() const;
    void SetInputs(const Collection<RuleEndpoint>& inputs);
    Collection<RuleEndpoint>& GetDestinations();
    const Collection<RuleEndpoint>& GetDestinations() const;
    void SetDestinations(const Collection<RuleEndpoint>& destinations);
    // Filter names, resolved by the modules factory.
    Collection<BasicString<wchar_t>>& GetFilters();
    const Collection<BasicString<wchar_t>>& GetFilters() const;
    void SetFilters(const Collection<BasicString<wchar_t>>& filters);

    // 0 means no limit. Travels with copies, but is not part of the rule-set XML.
    unsigned long GetAcceptedConnectionsLimit() const;
    void SetAcceptedConnectionsLimit(unsigned long limit);

    // A copy with new UUIDs for the rule and for every input and destination.
    TunnelRule MakeCopy() const;

private:
    class Implementation;
    Implementation* m_tunnelImplementation;
};

// Runs long-lived services instead of a tunnel.
class KORVANE_API ServiceRule : public Rule
{
public:
    struct Service
    {
        BasicString<wchar_t> uuid;
        BasicString<wchar_t> name;   // the name the modules factory finds the service by
        BasicString<wchar_t> param;  // read only by the service itself
    };

    ServiceRule();
    explicit ServiceRule(const BasicString<wchar_t>& uuid);
    ServiceRule(const ServiceRule& other);
    ServiceRule& operator=(const ServiceRule& other);
    virtual ~ServiceRule();

    void Swap(ServiceRule& other);

    Collection<Service>& GetServices();
    const Collection<Service>& GetServices() const;
    void SetServices(const Collection<Service>& services);

    // A copy with a new rule UUID; the service records keep theirs.
    ServiceRule MakeCopy() const;

private:
    class Implementation;
    Implementation* m_serviceImplementation;
};

extern template class KORVANE_API Collection<ServiceRule::Service>;
extern template class KORVANE_API Collection<TunnelRule>;
extern template class KORVANE_API Collection<ServiceRule>;

} // namespace Korvane
