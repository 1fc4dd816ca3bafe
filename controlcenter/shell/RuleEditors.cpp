#include "RuleEditors.h"

#include "Application.h"
#include "EditorSeamsWx.h"
#include "ServiceWindow.h"
#include "SslCertificateListDlg.h"

#include <wx/log.h>

namespace KorvaneShell {

std::unique_ptr<Korvane::Rule> UnavailableEditors::NewRule(ServiceWindow&, NewRuleKind)
{
    wxLogMessage("%s", "Creating rules is not available yet.");
    return nullptr;
}

std::unique_ptr<Korvane::Rule> UnavailableEditors::EditRule(ServiceWindow&, const Korvane::Rule&)
{
    wxLogMessage("%s", "Editing rules is not available yet.");
    return nullptr;
}

void UnavailableEditors::ManageSslCertificates(ServiceWindow& window)
{
    Application& application = wxGetApp();
    ShellEditorEnvironment environment(application.GetConfig(), application.GetTheme(),
                                       [&window]() -> ServiceAdapter& { return window.GetService(); });
    KorvaneSsl::ShowSslCertificateManager(environment, &window);
}

} // namespace KorvaneShell
