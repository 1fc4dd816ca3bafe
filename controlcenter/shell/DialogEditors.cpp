#include "DialogEditors.h"

#include "Application.h"
#include "EditorSeamsWx.h"
#include "ServiceWindow.h"
#include "UpnpServiceRuleDlg.h"

namespace KorvaneShell {

namespace {

// The program's settings, theme and help, and the window's current adapter.
ShellEditorEnvironment EnvironmentOf(ServiceWindow& window)
{
    Application& application = wxGetApp();
    return ShellEditorEnvironment(application.GetConfig(), application.GetTheme(),
                                  [&window]() -> ServiceAdapter& { return window.GetService(); });
}

} // namespace

std::unique_ptr<Korvane::Rule> DialogEditors::NewRule(ServiceWindow& window, NewRuleKind kind)
{
    if (kind != NewRuleKind::Upnp)
        return UnavailableEditors::NewRule(window, kind);
    ShellEditorEnvironment environment = EnvironmentOf(window);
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
    ShellEditorEnvironment environment = EnvironmentOf(window);
    return UpnpServiceRuleDlg::EditRule(environment, &window, *serviceRule);
}

} // namespace KorvaneShell
