#pragma once

// The modal dialog every rule editor derives from: it owns a working copy of the rule, builds the shared
// "General" and "Options" boxes and the button row around the derived dialog's content, and on OK
// applies the shared fields, lets the derived dialog save its own, stores the rule templates and ends
// with wxID_OK exactly when the working rule holds the user's changes.

#include "RuleEditing.h"

#include <Korvane/Rules.h>

#include <wx/dialog.h>

#include <memory>

class EditorEnvironment;
class wxCheckBox;
class wxChoice;
class wxTextCtrl;

class RuleDlg : public wxDialog
{
public:
    // Window ids of the shared controls, by which saving finds them.
    enum
    {
        ID_RULE_ENABLED = wxID_HIGHEST + 101,
        ID_RULE_NAME,
        ID_RULE_ERROR_TREATMENT
    };

    // A new rule: the derived constructor installs an empty one with SetRule.
    RuleDlg(const wxString& title, EditorEnvironment& environment, wxWindow* parent);
    // Editing: the working rule is a copy of the given one (same UUID).
    RuleDlg(const wxString& title, EditorEnvironment& environment, wxWindow* parent, const Korvane::Rule& rule);
    ~RuleDlg() override;

    // A heap copy of the same dynamic type and UUID, owned by the caller.
    static std::unique_ptr<Korvane::Rule> CloneRule(const Korvane::Rule& rule);

    void SetRule(std::unique_ptr<Korvane::Rule> rule);
    // Owned by the dialog; after wxID_OK the caller copies it.
    Korvane::Rule& GetRule() { return *m_state.working; }

    // Both build the controls first, once. A caller that runs wxDialog::ShowModal itself calls
    // CreateControls first unless AreControlsCreated.
    bool Show(bool show = true) override;
    int ShowModal() override;
    bool AreControlsCreated() const { return m_controlsCreated; }

    virtual void Cancel();
    virtual void SaveTemplate();
    virtual void CreateControls();
    virtual wxWindow* CreateControlGeneral();
    // Null sizers are left out of the layout; returned sizers belong to the caller.
    virtual wxSizer* CreateControlOptions();
    virtual wxSizer* CreateControlAdditionalOptions();
    virtual wxSizer* CreateControlExtraButtons();
    virtual wxSizer* CreateControlButtons();
    virtual wxSizer* CreateControlContent() = 0;
    virtual wxString GetHelpTopic() const = 0;
    // The derived dialog's fields into the copy of the working rule; true when that changed it.
    virtual bool Save(Korvane::Rule& rule) = 0;

protected:
    EditorEnvironment& GetEnvironment() { return m_environment; }
    bool IsNewRule() const { return m_state.isNewRule; }
    bool IsChanged() const { return m_state.changed; }
    // For derived dialogs that change the working rule in place (the endpoint lists).
    void SetChanged() { m_state.changed = true; }
    wxWindow* GetGeneralPanel() const { return m_generalPanel; }
    // The shared fields as the controls hold them.
    Editors::GeneralFields GetGeneralFields() const;
    // Ends the modal run (or hides a dialog shown without one) with the code.
    void EndWithCode(int code);

private:
    void OnOk(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);

    EditorEnvironment& m_environment;
    Editors::RuleEditState m_state;
    bool m_controlsCreated = false;
    wxWindow* m_generalPanel = nullptr;

    wxDECLARE_EVENT_TABLE();
};
