/*
 * Supplies the service rule that RuleDlg edits and narrows its Save to a single service record.
 */
#include "ServiceRuleDlg.h"

#include "PortMappingRule.h"

ServiceRuleDlg::ServiceRuleDlg(const wxString& title, EditorEnvironment& environment, wxWindow* parent)
    : RuleDlg(title, environment, parent)
{
    SetRule(std::unique_ptr<Korvane::Rule>(new Korvane::ServiceRule()));
}

ServiceRuleDlg::ServiceRuleDlg(const wxString& title, EditorEnvironment& environment, wxWindow* parent,
                               const Korvane::ServiceRule& rule)
    : RuleDlg(title, environment, parent, rule)
{
}

bool ServiceRuleDlg::Save(Korvane::Rule& rule)
{
    // The cast relies on the working rule being a ServiceRule, which both constructors see to;
    // SetRule must keep it so.
    return Editors::SaveSingleService(static_cast<Korvane::ServiceRule&>(rule),
                                      [this](Korvane::ServiceRule::Service& service) { return SaveService(service); });
}
