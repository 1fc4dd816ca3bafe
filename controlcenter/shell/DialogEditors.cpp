#include "DialogEditors.h"

#include "EditorSeamsWx.h"
#include "ServiceWindow.h"
#include "SslCertificateListDlg.h"
#include "TunnelRuleDlg.h"
#include "TunnelRuleShortDlg.h"
#include "UpnpServiceRuleDlg.h"

namespace KorvaneShell {

namespace {

// The dialog's rule when the user confirmed it; null otherwise.
std::unique_ptr<Korvane::Rule> Confirmed(RuleDlg& dialog)
{
    if (dialog.ShowModal() != wxID_OK)
        return nullptr;
    return RuleDlg::CloneRule(dialog.GetRule());
}

// The wizard's rule (null when it was not confirmed) and whether the user left it for the advanced mode.
struct WizardOutcome
{
    std::unique_ptr<Korvane::Rule> rule;
    bool isAdvancedMode = false;
};

// The wizard on the rule being edited, or on a new rule without one; it is gone before the tunnel rule
// dialog of the advanced mode opens.
WizardOutcome RunWizard(EditorEnvironment& environment, wxWindow* parent, const Korvane::TunnelRule* edited)
{
    std::unique_ptr<TunnelRuleShortDlg> wizard =
        edited != nullptr ? std::make_unique<TunnelRuleShortDlg>(environment, parent, *edited)
                          : std::make_unique<TunnelRuleShortDlg>(environment, parent);
    WizardOutcome outcome;
    outcome.rule = Confirmed(*wizard);
    outcome.isAdvancedMode = wizard->IsAdvancedMode();
    return outcome;
}

// The tunnel rule dialog on the rule being edited, or on a new rule (FTP or not) without one.
std::unique_ptr<Korvane::Rule> RunTunnelRuleDlg(EditorEnvironment& environment, wxWindow* parent,
                                                const Korvane::TunnelRule* edited, bool isFtp)
{
    std::unique_ptr<TunnelRuleDlg> dialog = edited != nullptr
                                                ? std::make_unique<TunnelRuleDlg>(environment, parent, *edited)
                                                : std::make_unique<TunnelRuleDlg>(environment, parent, isFtp);
    return Confirmed(*dialog);
}

// The wizard, and after its advanced mode the tunnel rule dialog: on the wizard's rule when the wizard
// was confirmed, else on the rule being edited, else on a new rule without FTP. That dialog's confirmed
// rule wins, else the wizard's stands; with neither confirmed nothing changed and there is nothing to send.
std::unique_ptr<Korvane::Rule> RunWizardThenAdvanced(EditorEnvironment& environment, wxWindow* parent,
                                                     const Korvane::TunnelRule* edited)
{
    WizardOutcome outcome = RunWizard(environment, parent, edited);
    if (!outcome.isAdvancedMode)
        return std::move(outcome.rule);
    if (const auto* saved = dynamic_cast<const Korvane::TunnelRule*>(outcome.rule.get()))
        edited = saved;
    std::unique_ptr<Korvane::Rule> advanced = RunTunnelRuleDlg(environment, parent, edited, false);
    return advanced ? std::move(advanced) : std::move(outcome.rule);
}

} // namespace

std::unique_ptr<Korvane::Rule> DialogEditors::NewRule(ServiceWindow& window, NewRuleKind kind)
{
    ShellEditorEnvironment environment = MakeEnvironment(window);
    switch (kind) {
    case NewRuleKind::Wizard:
        return RunWizardThenAdvanced(environment, &window, nullptr);
    case NewRuleKind::Advanced:
    case NewRuleKind::Ftp:
        return RunTunnelRuleDlg(environment, &window, nullptr, kind == NewRuleKind::Ftp);
    case NewRuleKind::Upnp: {
        UpnpServiceRuleDlg dialog(environment, &window);
        return Confirmed(dialog);
    }
    }
    return nullptr;
}

std::unique_ptr<Korvane::Rule> DialogEditors::EditRule(ServiceWindow& window, const Korvane::Rule& rule)
{
    ShellEditorEnvironment environment = MakeEnvironment(window);
    if (const auto* serviceRule = dynamic_cast<const Korvane::ServiceRule*>(&rule))
        return UpnpServiceRuleDlg::EditRule(environment, &window, *serviceRule);
    const auto* tunnelRule = dynamic_cast<const Korvane::TunnelRule*>(&rule);
    if (tunnelRule == nullptr)
        return nullptr;
    if (!TunnelRuleShortDlg::IsRuleSupported(*tunnelRule))
        return RunTunnelRuleDlg(environment, &window, tunnelRule, false);
    return RunWizardThenAdvanced(environment, &window, tunnelRule);
}

void DialogEditors::ManageSslCertificates(ServiceWindow& window)
{
    ShellEditorEnvironment environment = MakeEnvironment(window);
    KorvaneSsl::ShowSslCertificateManager(environment, &window);
}

ShellEditorEnvironment DialogEditors::MakeEnvironment(ServiceWindow& window) const
{
    return ShellEditorEnvironment(m_config, m_theme, [&window]() -> ServiceAdapter& { return window.GetService(); });
}

} // namespace KorvaneShell
