#pragma once

#include "EditedRules.h"

#include <wx/listctrl.h>

#include <memory>
#include <set>
#include <string>

class ServiceAdapter;

namespace KorvaneShell {

class Config;
class Theme;

// What the rule list asks of the window that owns it (the service window), on the GUI thread.
class RuleListOwner
{
public:
    virtual ~RuleListOwner() {}
    // The adapter, made on demand: address texts and the context menu's connected state.
    virtual ServiceAdapter& GetService() = 0;
    // Counts over the selected UUIDs for the context menu: not marked deleted; with any mark; in the
    // model and disabled (enabled), not marked added.
    virtual unsigned CountSelectedNotDeleted(const std::set<std::wstring>& uuids) const = 0;
    virtual unsigned CountSelectedChanged(const std::set<std::wstring>& uuids) const = 0;
    virtual unsigned CountSelectedDisabled(const std::set<std::wstring>& uuids) const = 0;
    virtual unsigned CountSelectedEnabled(const std::set<std::wstring>& uuids) const = 0;
    // Whether the main frame holds copied rules (Paste).
    virtual bool HasCopiedRules() const = 0;
};

// The table of the edited rules: name, inputs, destinations and state, one row per rule of the map, with
// the pending change marks. It never changes a rule: its context menu sends the main frame's commands up
// the window chain, and a row's activation queues the edit command (6012) to the top window. Sorting,
// directions and the widths the user dragged live in the configuration.
class RuleListCtrl : public wxListCtrl
{
public:
    // The maps, the owner, the configuration and the theme outlive the list; the maps are read only in
    // Reload and the selection getters. Nothing is shown until the first Reload.
    RuleListCtrl(const RuleMap& rules, const ChangeMarks& marks, wxWindow* parent, RuleListOwner& owner,
                 Config& config, const Theme& theme, const wxPoint& position = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize, const wxString& name = "RuleList");
    // Writes the directions, the sorted column and the widths the user dragged.
    ~RuleListCtrl() override;

    enum Column
    {
        COLUMN_NAME = 0,
        COLUMN_INPUTS = 1,
        COLUMN_DESTINATIONS = 2,
        COLUMN_STATE = 3
    };

    // Rebuilds every row from the maps; the sort and the selected rules survive.
    void Reload(bool serviceStarted);
    // toggle flips the direction only when the column is already the sorted one; other columns do nothing.
    void SortBy(int column, bool toggle);

    // The rule of the first selected row; null when none is selected (or it left the map).
    const Korvane::Rule* GetSelectedRule() const;
    // Adds the UUID of every selected row.
    void GetSelectedRuleUuids(std::set<std::wstring>& uuids) const;
    void SelectAll();

    // The context menu as it would be shown now (for the menu request and for tests); the caller owns it.
    wxMenu* MakeContextMenu() const;

    class Implementation;

private:
    std::unique_ptr<Implementation> m_implementation;
};

} // namespace KorvaneShell
