#pragma once

// The advanced editor of a tunnel rule: the input and destination lists, each entry edited in the
// endpoint dialog, and the option that sorts the destinations by ping time. The FTP variant speaks of
// FTP servers and marks every endpoint for the FTP tunnel on OK. The lists change the working rule in
// place; the rule's accepted-connections limit is not shown and keeps its value.

#include "RuleDlg.h"
#include "SelectionMove.h"
#include "TunnelRuleEditing.h"

#include <vector>

class wxBitmapButton;
class wxCheckBox;
class wxListBox;

class TunnelRuleDlg : public RuleDlg
{
public:
    // A new rule (FTP or not).
    TunnelRuleDlg(EditorEnvironment& environment, wxWindow* parent, bool isFtp);
    // Editing a copy of the rule; FTP when the rule is marked FTP (IsFtpTunnel).
    TunnelRuleDlg(EditorEnvironment& environment, wxWindow* parent, const Korvane::TunnelRule& rule);

    // Not GetTitle: the toolkit's is virtual and means the window's current title.
    wxString MakeTitle() const;

    void Cancel() override;
    void CreateControls() override;
    wxSizer* CreateControlAdditionalOptions() override;
    wxSizer* CreateControlExtraButtons() override;
    wxSizer* CreateControlContent() override;
    wxString GetHelpTopic() const override;
    bool Save(Korvane::Rule& rule) override;

private:
    // The controls of one list and its buttons; Up and Down only for the destinations.
    struct Side
    {
        bool isInput = true;
        wxListBox* list = nullptr;
        wxBitmapButton* edit = nullptr;
        wxBitmapButton* add = nullptr;
        wxBitmapButton* remove = nullptr;
        wxBitmapButton* up = nullptr;
        wxBitmapButton* down = nullptr;
    };

    Korvane::TunnelRule& GetTunnelRule() { return static_cast<Korvane::TunnelRule&>(GetRule()); }
    Korvane::Collection<Korvane::RuleEndpoint>& GetEndpoints(const Side& side);
    wxListBox* CreateControlEndpointList(wxWindow* parent, const Side& side, const wxString& emptyListMessage);
    wxBitmapButton* CreateButton(wxWindow* parent, const char* image, const char* disabledImage,
                                 const wxString& tooltip);
    wxString GetEndpointText(const Korvane::RuleEndpoint& endpoint, bool isInput);
    std::vector<std::size_t> GetSelection(const Side& side) const;

    void AddEndpoint(Side& side);
    void EditEndpoint(Side& side);
    void RemoveEndpoints(Side& side);
    void MoveDestinations(Editors::MoveDirection direction);
    void UpdateButtons(Side& side);
    void BindSide(Side& side);

    const Editors::TunnelRuleTexts& m_texts;
    bool m_isFtp;
    Editors::ServiceTextResolver m_resolver;
    Side m_inputs;
    Side m_destinations;
    wxCheckBox* m_sortByPing = nullptr;
};
