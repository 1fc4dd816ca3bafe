#pragma once

#include "EditedRules.h"
#include "StateKinds.h"

#include <wx/gdicmn.h>

#include <memory>
#include <set>
#include <string>

namespace KorvaneShell {

class ServiceWindow;
class Theme;

// The service window's two children, the state panel and the rule list, as the window drives them.
class ServiceWindowChildren
{
public:
    virtual ~ServiceWindowChildren() {}
    virtual void Place(const wxRect& panel, const wxRect& list) = 0;
    virtual void ShowState(StateKind kind, const wxString& text) = 0;
    // Rows again from the window's rules and marks.
    virtual void Reload(bool started) = 0;
    virtual std::set<std::wstring> GetSelectedRuleUuids() const = 0;
    // The rule of the first selected row; null when none is selected.
    virtual const Korvane::Rule* GetSelectedRule() const = 0;
    virtual void SelectAll() = 0;
};

// The panel named "ServiceState" and the list named "RuleList", children of the window at those places;
// the list reads the window's rules and marks whenever it reloads.
std::unique_ptr<ServiceWindowChildren> MakeServiceWindowChildren(ServiceWindow& window, const RuleMap& rules,
                                                                 const ChangeMarks& marks, const Theme& theme,
                                                                 const wxRect& panel, const wxRect& list);

} // namespace KorvaneShell
