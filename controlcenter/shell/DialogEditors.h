#pragma once

#include "RuleEditors.h"

namespace KorvaneShell {

// The rule editors that are built: the router port-mapping rule dialog for new mapping rules and every
// service rule; the other commands are still the stand-ins'.
class DialogEditors : public UnavailableEditors
{
public:
    std::unique_ptr<Korvane::Rule> NewRule(ServiceWindow& window, NewRuleKind kind) override;
    std::unique_ptr<Korvane::Rule> EditRule(ServiceWindow& window, const Korvane::Rule& rule) override;
};

} // namespace KorvaneShell
