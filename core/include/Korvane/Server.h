#pragma once

#include <Korvane/Pointers.h>
#include <Korvane/Singletons.h>
#include <Korvane/String.h>

namespace Korvane {

class EndpointAddress;
class RuleSet;
class ServiceRule;
class SslCertificatesStorage;
class TunnelRule;

namespace Singletons {

// The process-wide tunnelling server: started with a rule set and a certificate storage, updated while it
// runs, stopped. Any thread may call it; forwarded calls made while it is stopped, or while it stops,
// fail fast (false, or the "does not started" texts) instead of waiting for the engine.
class KORVANE_API ServerPolicy
{
public:
    // The caller keeps the storage alive until Stop has returned. Throws LogicalException when started;
    // an error of the rule activation destroys the new engine and propagates.
    void Start(const RuleSet& rules, const SslCertificatesStorage& certificates);
    // Throws LogicalException when stopped.
    void Stop();
    bool IsStarted() const;

    // False when stopped, when an enabled tunnel rule could not open all its inputs, or a service rule
    // has no services. An error of the update arrives as LocalException with its text.
    bool UpdateRule(const TunnelRule& rule);
    bool UpdateRule(const ServiceRule& rule);
    // True when the rule was active or waiting for a retry.
    bool DeleteRule(const BasicString<wchar_t>& ruleUuid);
    bool IsRuleEnabled(const BasicString<wchar_t>& ruleUuid) const;

    // The local address an acceptor of the rule endpoint really opened.
    UniquePtr<EndpointAddress> GetRealOpenedEndpointAddress(const BasicString<wchar_t>& ruleUuid,
                                                           const BasicString<wchar_t>& endpointUuid) const;
    unsigned int GetTunnelsNumber() const;
    unsigned int GetOpenedEndpointsNumber() const;
    const SslCertificatesStorage& GetCertificatesStorage() const;

private:
    template <typename T, typename L, typename M>
    friend class Holder;

    ServerPolicy();
    ~ServerPolicy();
    ServerPolicy(const ServerPolicy&) = delete;
    ServerPolicy& operator=(const ServerPolicy&) = delete;

    class Implementation;
    Implementation* m_implementation;
};

typedef Holder<ServerPolicy, DefaultLifetime, MultiThreadingModel> ServerHolder;
extern template class KORVANE_API Holder<ServerPolicy, DefaultLifetime, MultiThreadingModel>;

} // namespace Singletons
} // namespace Korvane
