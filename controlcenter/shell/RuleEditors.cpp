#include "RuleEditors.h"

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

void UnavailableEditors::ManageSslCertificates(ServiceWindow&)
{
    wxLogMessage("%s", "Managing SSL certificates is not available yet.");
}

} // namespace KorvaneShell
