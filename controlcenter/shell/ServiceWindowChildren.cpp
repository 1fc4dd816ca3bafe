/*
 * Builds two bare child windows with fixed names and hands them out behind the
 * ServiceWindowChildren interface through one factory function. Callers hold just the interface,
 * so the concrete class stays private to this unit. State and reload calls are ignored, and
 * selection queries answer as for an empty selection.
 */
#include "ServiceWindowChildren.h"

#include "ServiceWindow.h"

#include <wx/window.h>

namespace KorvaneShell {

namespace {

// Plain places for the panel and the list until their own windows are in: they show nothing and select
// nothing.
class PlaceholderChildren : public ServiceWindowChildren
{
public:
    // wx makes the parent window the owner of both children and deletes them with it, so the raw
    // pointers are not deleted here and must not be used once the parent is gone.
    PlaceholderChildren(ServiceWindow& window, const wxRect& panel, const wxRect& list)
        : m_panel(new wxWindow(&window, wxID_ANY, panel.GetPosition(), panel.GetSize(), 0, "ServiceState")),
          m_list(new wxWindow(&window, wxID_ANY, list.GetPosition(), list.GetSize(), 0, "RuleList"))
    {
    }

    void Place(const wxRect& panel, const wxRect& list) override
    {
        m_panel->SetSize(panel.GetSize());
        m_list->SetSize(list.GetSize());
    }
    void ShowState(StateKind, const wxString&) override {}
    void Reload(bool) override {}
    std::set<std::wstring> GetSelectedRuleUuids() const override { return {}; }
    const Korvane::Rule* GetSelectedRule() const override { return nullptr; }
    void SelectAll() override {}

private:
    wxWindow* m_panel;
    wxWindow* m_list;
};

} // namespace

std::unique_ptr<ServiceWindowChildren> MakeServiceWindowChildren(ServiceWindow& window, const RuleMap&,
                                                                 const ChangeMarks&, const Theme&,
                                                                 const wxRect& panel, const wxRect& list)
{
    return std::make_unique<PlaceholderChildren>(window, panel, list);
}

} // namespace KorvaneShell
