#pragma once

#include <Korvane/Rules.h>

#include <memory>

namespace KorvaneShell {

class ServiceWindow;

// The dialogs that make and change rules and manage certificates, each modal with the service window as
// parent and as the way to the service.
class RuleEditors
{
public:
    enum class NewRuleKind { Wizard, Advanced, Upnp, Ftp };

    virtual ~RuleEditors() {}
    // The confirmed new rule (a TunnelRule or a ServiceRule); null when the user cancelled.
    virtual std::unique_ptr<Korvane::Rule> NewRule(ServiceWindow& window, NewRuleKind kind) = 0;
    // The edited copy of the rule, same UUID; null when the edit was cancelled.
    virtual std::unique_ptr<Korvane::Rule> EditRule(ServiceWindow& window, const Korvane::Rule& rule) = 0;
    virtual void ManageSslCertificates(ServiceWindow& window) = 0;
};

} // namespace KorvaneShell
