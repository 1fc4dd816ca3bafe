/*
 * Answers requests for a new or edited rule with a log message and null, which callers already
 * know as a cancelled dialog, while certificates get a real dialog with an environment built for
 * that call.
 */
#include "RuleEditors.h"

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

ShellEditorEnvironment UnavailableEditors::MakeEnvironment(ServiceWindow& window) const
{
    // The service is asked of the window at each use, not fetched once; the window is held by
    // reference and must outlive the environment.
    return ShellEditorEnvironment(m_config, m_theme, [&window]() -> ServiceAdapter& { return window.GetService(); });
}

void UnavailableEditors::ManageSslCertificates(ServiceWindow& window)
{
    ShellEditorEnvironment environment = MakeEnvironment(window);
    KorvaneSsl::ShowSslCertificateManager(environment, &window);
}

} // namespace KorvaneShell
