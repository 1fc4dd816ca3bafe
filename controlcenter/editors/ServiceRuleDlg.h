#pragma once

// The rule dialog of service rules: saving leaves the rule exactly one service record, which the
// derived dialog fills.

#include "RuleDlg.h"

class ServiceRuleDlg : public RuleDlg
{
public:
    // A new rule: a new service rule without services.
    ServiceRuleDlg(const wxString& title, EditorEnvironment& environment, wxWindow* parent);
    // Editing a copy of the rule.
    ServiceRuleDlg(const wxString& title, EditorEnvironment& environment, wxWindow* parent,
                   const Korvane::ServiceRule& rule);

    bool Save(Korvane::Rule& rule) override;
    // The derived dialog's fields into the one record; true when that changed it.
    virtual bool SaveService(Korvane::ServiceRule::Service& service) = 0;

protected:
    Korvane::ServiceRule& GetServiceRule() { return static_cast<Korvane::ServiceRule&>(GetRule()); }
};
