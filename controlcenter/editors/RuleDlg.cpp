/*
 * Runs the editing of one rule from building the controls to the return code, with derived dialogs
 * filling in the steps between. Controls are built on first showing rather than in the
 * constructor, because building calls virtual methods, one of them pure, that need the finished
 * derived object. By then the working rule must be in place, as the controls take their starting
 * values from it. OK validates, hands the shared fields and the derived Save to ApplyRuleOk,
 * stores templates if asked to, and closes with a code taken from m_state.changed. Closing goes
 * through EndWithCode for OK and Cancel alike.
 */
#include "RuleDlg.h"

#include "EditorEnvironment.h"
#include "HandlerGuard.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <iterator>

// Enter in a text field is routed to OnOk as well, so it passes the same validation and saving as
// the button.
wxBEGIN_EVENT_TABLE(RuleDlg, wxDialog)
    EVT_BUTTON(wxID_OK, RuleDlg::OnOk)
    EVT_BUTTON(wxID_CANCEL, RuleDlg::OnCancel)
    EVT_BUTTON(wxID_HELP, RuleDlg::OnHelp)
    EVT_TEXT_ENTER(wxID_ANY, RuleDlg::OnOk)
wxEND_EVENT_TABLE()

namespace {

const int kOuterBorder = 12;
const int kBoxBorder = 5;
const int kSpacer = 8;
const wxSize kCornerSpacer(16, 16);

} // namespace

// The working rule is not set here, and GetRule dereferences it, so the derived constructor has to
// call SetRule before anything reads the rule.
RuleDlg::RuleDlg(const wxString& title, EditorEnvironment& environment, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, L"dialog"),
      m_environment(environment)
{
    m_state.isNewRule = true;
}

RuleDlg::RuleDlg(const wxString& title, EditorEnvironment& environment, wxWindow* parent, const Korvane::Rule& rule)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, L"dialog"),
      m_environment(environment)
{
    m_state.working = CloneRule(rule);
}

RuleDlg::~RuleDlg() = default;

std::unique_ptr<Korvane::Rule> RuleDlg::CloneRule(const Korvane::Rule& rule)
{
    return Editors::CloneRule(rule);
}

// Takes ownership and drops the previous working rule, so references obtained from GetRule before
// the call are no longer valid. Controls that already exist are not refreshed, which is why it
// belongs before CreateControls.
void RuleDlg::SetRule(std::unique_ptr<Korvane::Rule> rule)
{
    m_state.working = std::move(rule);
}

bool RuleDlg::Show(bool show)
{
    // Hiding a dialog that was never shown builds nothing.
    if (show && !m_controlsCreated)
        CreateControls();
    return wxDialog::Show(show);
}

int RuleDlg::ShowModal()
{
    if (!m_controlsCreated)
        CreateControls();
    return wxDialog::ShowModal();
}

// In-place changes to the working rule are not undone; they go away with the dialog, because the
// caller takes the rule only after wxID_OK.
void RuleDlg::Cancel()
{
    EndWithCode(wxID_CANCEL);
}

void RuleDlg::SaveTemplate()
{
    Editors::WriteRuleTemplates(m_environment.GetSettings(), m_state.isNewRule, GetGeneralFields());
}

void RuleDlg::CreateControls()
{
    // The controls-created flag goes first: wxGTK's ShowModal calls the virtual Show, which would build
    // everything a second time.
    m_controlsCreated = true;
    // Controls with validators, such as the endpoint lists, sit inside static boxes and are not
    // direct children of the dialog. This style makes Validate go down to them.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY);
    wxBoxSizer* main = new wxBoxSizer(wxVERTICAL);
    const int sides = wxLEFT | wxRIGHT | wxTOP | wxEXPAND;
    m_generalPanel = CreateControlGeneral();
    main->Add(m_generalPanel, 0, sides, kOuterBorder);
    if (wxSizer* content = CreateControlContent())
        main->Add(content, 0, sides, kOuterBorder);
    if (wxSizer* options = CreateControlOptions())
        main->Add(options, 0, sides, kOuterBorder);
    main->Add(new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL), 0, sides,
              kOuterBorder);
    // wxEXPAND alone: with an alignment flag it asserts in a box sizer.
    if (wxSizer* extra = CreateControlExtraButtons()) {
        // The extra controls keep their natural width and the standard buttons take the rest of
        // the row.
        wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(extra, 0, wxEXPAND);
        row->Add(kCornerSpacer.x, kCornerSpacer.y);
        row->Add(CreateControlButtons(), 1, wxEXPAND);
        main->Add(row, 0, sides, kOuterBorder);
    } else {
        main->Add(CreateControlButtons(), 0, sides, kOuterBorder);
    }
    main->Add(kCornerSpacer.x, kCornerSpacer.y);
    SetSizerAndFit(main);
    CentreOnParent(wxBOTH);
}

wxWindow* RuleDlg::CreateControlGeneral()
{
    wxPanel* panel = new wxPanel(this);
    wxStaticBoxSizer* box = new wxStaticBoxSizer(wxHORIZONTAL, panel, L"General");
    wxWindow* boxWindow = box->GetStaticBox();
    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);

    wxCheckBox* enabled =
        new wxCheckBox(boxWindow, ID_RULE_ENABLED, IsNewRule() ? L"Activate after creation" : L"Enabled");
    enabled->SetValue(Editors::InitialEnabled(IsNewRule(), m_environment.GetSettings(), GetRule()));
    column->Add(enabled, 0, wxEXPAND);
    column->AddSpacer(kSpacer);

    wxBoxSizer* nameRow = new wxBoxSizer(wxHORIZONTAL);
    nameRow->Add(new wxStaticText(boxWindow, wxID_ANY, L"Name:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, kBoxBorder);
    // wxTE_PROCESS_ENTER makes the field send the text-enter event that the event table passes to
    // OnOk.
    wxTextCtrl* name = new wxTextCtrl(boxWindow, ID_RULE_NAME, wxString(GetRule().GetName().GetCStr()),
                                      wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    name->SetToolTip(L"Name will be displayed in the rule list, can be empty.");
    nameRow->Add(name, 1, wxALIGN_CENTER_VERTICAL);
    column->Add(nameRow, 0, wxEXPAND);

    box->Add(column, 1, wxEXPAND | wxALL, kBoxBorder);
    panel->SetSizer(box);
    return panel;
}

wxSizer* RuleDlg::CreateControlOptions()
{
    wxStaticBoxSizer* box = new wxStaticBoxSizer(wxVERTICAL, this, L"Options");
    wxWindow* boxWindow = box->GetStaticBox();
    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(boxWindow, wxID_ANY, L"Treat errors as:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
             kBoxBorder);
    wxArrayString texts;
    // The texts are added in array order, so the index from InitialErrorTreatment refers to the
    // same position in the choice. Reading back in GetGeneralFields goes by the text instead of
    // the index.
    for (const wchar_t* text : Editors::kErrorTreatmentTexts)
        texts.Add(text);
    wxChoice* treatment = new wxChoice(boxWindow, ID_RULE_ERROR_TREATMENT, wxDefaultPosition, wxDefaultSize, texts);
    treatment->SetToolTip(L"Allows to specify which type of log error will be added if outcomig connection failed.");
    treatment->SetSelection(Editors::InitialErrorTreatment(IsNewRule(), m_environment.GetSettings(), GetRule()));
    row->Add(treatment, 0, wxALIGN_CENTER_VERTICAL);
    box->Add(row, 0, wxEXPAND | wxALL, kBoxBorder);
    // Called only after the error-treatment choice exists: TunnelRuleDlg's override looks that
    // control up by its id to find the static box for its own checkbox. Moving the call up would
    // leave it nothing to find.
    if (wxSizer* additional = CreateControlAdditionalOptions()) {
        box->AddSpacer(kSpacer);
        box->Add(additional, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, kBoxBorder);
    }
    wxBoxSizer* outer = new wxBoxSizer(wxHORIZONTAL);
    outer->Add(box, 1, wxEXPAND);
    return outer;
}

wxSizer* RuleDlg::CreateControlAdditionalOptions()
{
    return nullptr;
}

wxSizer* RuleDlg::CreateControlExtraButtons()
{
    return nullptr;
}

wxSizer* RuleDlg::CreateControlButtons()
{
    return CreateStdDialogButtonSizer(wxOK | wxCANCEL | wxHELP);
}

// The controls are looked up by id because derived dialogs may replace the methods that create
// them. If one is absent or of another class, its field keeps the default of GeneralFields.
Editors::GeneralFields RuleDlg::GetGeneralFields() const
{
    Editors::GeneralFields fields;
    if (const auto* name = dynamic_cast<const wxTextCtrl*>(FindWindow(ID_RULE_NAME)))
        fields.name = name->GetValue().ToStdWstring();
    if (const auto* enabled = dynamic_cast<const wxCheckBox*>(FindWindow(ID_RULE_ENABLED)))
        fields.enabled = enabled->GetValue();
    if (const auto* treatment = dynamic_cast<const wxChoice*>(FindWindow(ID_RULE_ERROR_TREATMENT)))
        fields.errorTreatment = treatment->GetStringSelection().ToStdWstring();
    return fields;
}

void RuleDlg::EndWithCode(int code)
{
    // EndModal is valid only during a modal run. A dialog opened with Show gets the code stored
    // and is hidden, so GetReturnCode works in both cases.
    if (IsModal()) {
        EndModal(code);
    } else {
        SetReturnCode(code);
        Hide();
    }
}

void RuleDlg::OnOk(wxCommandEvent&)
{
    KorvaneShell::RunGuarded([this] {
        if (!Validate())
            return;
        // Save gets a copy of the working rule, so the derived dialog does not write its fields
        // into the working rule directly.
        const bool saveTemplates = Editors::ApplyRuleOk(m_state, GetGeneralFields(),
                                                        [this](Korvane::Rule& copy) { return Save(copy); });
        if (saveTemplates)
            SaveTemplate();
        // Pressing OK without having changed anything ends with wxID_CANCEL, so the caller does
        // not store an identical rule. Derived dialogs may have set the changed flag earlier
        // through SetChanged.
        EndWithCode(m_state.changed ? wxID_OK : wxID_CANCEL);
    });
}

void RuleDlg::OnCancel(wxCommandEvent&)
{
    KorvaneShell::RunGuarded([this] { Cancel(); });
}

void RuleDlg::OnHelp(wxCommandEvent&)
{
    KorvaneShell::RunGuarded([this] { m_environment.ShowHelp(GetHelpTopic()); });
}
