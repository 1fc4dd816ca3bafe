#pragma once

#include <Korvane/Rules.h>

#include <memory>

class ShellEditorEnvironment;

namespace KorvaneShell {

class Config;
class ServiceWindow;
class Theme;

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

// Until the rule editors are built: each rule command says so in the toolkit's log and gives no rule; the
// certificate manager opens over the service window.
class UnavailableEditors : public RuleEditors
{
public:
    // The dialogs get the program's settings, theme and help; both outlive the editors.
    UnavailableEditors(Config& config, const Theme& theme) : m_config(config), m_theme(theme) {}

    std::unique_ptr<Korvane::Rule> NewRule(ServiceWindow& window, NewRuleKind kind) override;
    std::unique_ptr<Korvane::Rule> EditRule(ServiceWindow& window, const Korvane::Rule& rule) override;
    void ManageSslCertificates(ServiceWindow& window) override;

protected:
    // The dialogs' environment over the window's current adapter.
    ShellEditorEnvironment MakeEnvironment(ServiceWindow& window) const;

    Config& m_config;
    const Theme& m_theme;
};

} // namespace KorvaneShell
