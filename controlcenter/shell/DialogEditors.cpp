#include "DialogEditors.h"

#include "EditorSeamsWx.h"
#include "ServiceWindow.h"
#include "UpnpServiceRuleDlg.h"

namespace KorvaneShell {

std::unique_ptr<Korvane::Rule> DialogEditors::NewRule(ServiceWindow& window, NewRuleKind kind)
{
    if (kind != NewRuleKind::Upnp)
        return UnavailableEditors::NewRule(window, kind);
    ShellEditorEnvironment environment = MakeEnvironment(window);
    UpnpServiceRuleDlg dialog(environment, &window);
    if (dialog.ShowModal() != wxID_OK)
        return nullptr;
    return RuleDlg::CloneRule(dialog.GetRule());
}

std::unique_ptr<Korvane::Rule> DialogEditors::EditRule(ServiceWindow& window, const Korvane::Rule& rule)
{
    const auto* serviceRule = dynamic_cast<const Korvane::ServiceRule*>(&rule);
    if (serviceRule == nullptr)
        return UnavailableEditors::EditRule(window, rule);
    ShellEditorEnvironment environment = MakeEnvironment(window);
    return UpnpServiceRuleDlg::EditRule(environment, &window, *serviceRule);
}

} // namespace KorvaneShell
