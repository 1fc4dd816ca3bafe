#pragma once

#include "RuleEditors.h"

class ShellEditorEnvironment;

namespace KorvaneShell {

class Config;
class Theme;

// The program's rule editors: the rule wizard, the tunnel rule dialog (also after the wizard's advanced
// mode), the router port-mapping rule dialog and the certificate manager, each modal over the service
// window.
class DialogEditors : public RuleEditors
{
public:
    // The dialogs get the program's settings, theme and help; both outlive the editors.
    DialogEditors(Config& config, const Theme& theme) : m_config(config), m_theme(theme) {}

    std::unique_ptr<Korvane::Rule> NewRule(ServiceWindow& window, NewRuleKind kind) override;
    std::unique_ptr<Korvane::Rule> EditRule(ServiceWindow& window, const Korvane::Rule& rule) override;
    void ManageSslCertificates(ServiceWindow& window) override;

private:
    // The dialogs' environment over the window's current adapter.
    ShellEditorEnvironment MakeEnvironment(ServiceWindow& window) const;

    Config& m_config;
    const Theme& m_theme;
};

} // namespace KorvaneShell
