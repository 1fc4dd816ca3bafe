/*
 * Edits a tunnel rule through two endpoint lists, inputs and destinations, served by the same code
 * through a Side that holds the controls and tells which collection they show. Adding, editing,
 * removing and moving change the working rule at once and then the list box, so row N always
 * stands for endpoint N of the collection. These handlers call SetChanged themselves, since the
 * changes are already made by the time Save runs. Save then brings in the ping checkbox. Both
 * constructors set isInput before the controls are built, because the lists are filled through it.
 */
#include "TunnelRuleDlg.h"

#include "EditingHelpers.h"
#include "EditorEnvironment.h"
#include "EditorSeamsWx.h"
#include "EndpointDlg.h"
#include "HandlerGuard.h"
#include "ProductPages.h"
#include "RuleListeners.h"
#include "Validators.h"

#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/hyperlink.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <algorithm>
#include <memory>

namespace {

const int kBoxBorder = 5;
const int kSpacer = 8;
const int kButtonGap = 4;
const wxSize kListSize(300, 160);

const wchar_t kInputsBox[] = L"Input list";
const wchar_t kSortByPingText[] = L"Sort destination list by ping time";
const wchar_t kSortByPingTooltip[] =
    L"Periodically ping endpoints from the destination list and move items with the less round trip time to the top.";
const wchar_t kFtpNote[] = L"This is the FTP tunnel rule.";
const wchar_t kFtpLink[] = L"About FTP tunneling.";
const wchar_t kFtpPage[] = L"/product/ftp-tunneling?about";

// The list, then its column of buttons at the bottom.
void LayOutSide(wxStaticBoxSizer* box, wxListBox* list, wxSizer* buttons)
{
    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(list, 1, wxEXPAND);
    row->AddSpacer(kSpacer);
    row->Add(buttons, 0, wxALIGN_BOTTOM);
    box->Add(row, 1, wxEXPAND | wxALL, kBoxBorder);
}

} // namespace

// The title passed to the base is empty; CreateControls sets it when the dialog is first shown.
TunnelRuleDlg::TunnelRuleDlg(EditorEnvironment& environment, wxWindow* parent, bool isFtp)
    : RuleDlg(wxString(), environment, parent), m_texts(Editors::GetTunnelRuleTexts(isFtp)), m_isFtp(isFtp),
      m_resolver(environment.GetService())
{
    // Must come before the controls are built: the lists and the ping checkbox read the working
    // rule.
    SetRule(std::make_unique<Korvane::TunnelRule>());
    m_inputs.isInput = true;
    m_destinations.isInput = false;
}

// Whether this is an FTP tunnel is worked out from the rule once and then kept, so the texts, the
// endpoint dialogs and the saving agree for the whole run, whatever happens to the endpoints
// meanwhile.
TunnelRuleDlg::TunnelRuleDlg(EditorEnvironment& environment, wxWindow* parent, const Korvane::TunnelRule& rule)
    : RuleDlg(wxString(), environment, parent, rule), m_texts(Editors::GetTunnelRuleTexts(IsFtpTunnel(rule))),
      m_isFtp(IsFtpTunnel(rule)), m_resolver(environment.GetService())
{
    m_inputs.isInput = true;
    m_destinations.isInput = false;
}

wxString TunnelRuleDlg::MakeTitle() const
{
    return Editors::MakeTunnelRuleTitle(IsNewRule(), m_isFtp);
}

wxString TunnelRuleDlg::GetHelpTopic() const
{
    return m_texts.helpTopic;
}

void TunnelRuleDlg::Cancel()
{
    // Gets the working rule with the list edits made so far, not the rule the dialog was opened
    // with. It runs while the dialog is still open and the working rule exists.
    CheckInactiveAdapters(GetEnvironment(), GetTunnelRule());
    RuleDlg::Cancel();
}

void TunnelRuleDlg::CreateControls()
{
    SetTitle(MakeTitle());
    RuleDlg::CreateControls();
}

// Within a side, the buttons are created in the order in which they are laid out, because the
// toolkit's tab order follows creation. The inputs get no up and down buttons, so those pointers
// of m_inputs stay unset and UpdateButtons tests for that.
wxSizer* TunnelRuleDlg::CreateControlContent()
{
    wxBoxSizer* content = new wxBoxSizer(wxHORIZONTAL);

    wxStaticBoxSizer* inputBox = new wxStaticBoxSizer(wxHORIZONTAL, this, kInputsBox);
    wxWindow* inputParent = inputBox->GetStaticBox();
    m_inputs.list = CreateControlEndpointList(inputParent, m_inputs, Editors::kNoInputsMessage);
    wxBoxSizer* inputButtons = new wxBoxSizer(wxVERTICAL);
    m_inputs.edit = CreateButton(inputParent, "EditItemButton.png", "EditItemButtonDisabled.png",
                                 L"Edit selected input endpoint.");
    m_inputs.add = CreateButton(inputParent, "AddItemButton.png", "AddItemButtonDisabled.png",
                                L"Add new enpoint into the input list.");
    m_inputs.remove = CreateButton(inputParent, "RemoveItemButton.png", "RemoveItemButtonDisabled.png",
                                   L"Remove selected enpoints from the input list.");
    inputButtons->Add(m_inputs.edit);
    inputButtons->AddSpacer(kButtonGap);
    inputButtons->Add(m_inputs.add);
    inputButtons->Add(m_inputs.remove);
    LayOutSide(inputBox, m_inputs.list, inputButtons);

    wxStaticBoxSizer* destinationBox = new wxStaticBoxSizer(wxHORIZONTAL, this, m_texts.destinationBox);
    wxWindow* destinationParent = destinationBox->GetStaticBox();
    m_destinations.list =
        CreateControlEndpointList(destinationParent, m_destinations, Editors::kNoDestinationsMessage);
    wxBoxSizer* destinationButtons = new wxBoxSizer(wxVERTICAL);
    m_destinations.up = CreateButton(destinationParent, "ArrowUpButton.png", "ArrowUpButtonDisabled.png",
                                     m_texts.destinationUp);
    m_destinations.down = CreateButton(destinationParent, "ArrowDownButton.png", "ArrowDownButtonDisabled.png",
                                       m_texts.destinationDown);
    m_destinations.edit = CreateButton(destinationParent, "EditItemButton.png", "EditItemButtonDisabled.png",
                                       m_texts.destinationEdit);
    m_destinations.add = CreateButton(destinationParent, "AddItemButton.png", "AddItemButtonDisabled.png",
                                      m_texts.destinationAdd);
    m_destinations.remove = CreateButton(destinationParent, "RemoveItemButton.png", "RemoveItemButtonDisabled.png",
                                         m_texts.destinationRemove);
    destinationButtons->Add(m_destinations.up);
    destinationButtons->Add(m_destinations.down);
    destinationButtons->AddSpacer(kSpacer);
    destinationButtons->Add(m_destinations.edit);
    destinationButtons->AddSpacer(kSpacer);
    destinationButtons->Add(m_destinations.add);
    destinationButtons->Add(m_destinations.remove);
    LayOutSide(destinationBox, m_destinations.list, destinationButtons);

    // Equal proportions give both lists the same share of the width.
    content->Add(inputBox, 1, wxEXPAND);
    content->AddSpacer(kSpacer);
    content->Add(destinationBox, 1, wxEXPAND);

    // Binding dereferences the list and the edit, add and remove buttons of a side, so it waits
    // until both sides are complete. Up and down exist for the destinations alone and are bound
    // separately below.
    BindSide(m_inputs);
    BindSide(m_destinations);
    m_destinations.up->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        KorvaneShell::RunGuarded([this] { MoveDestinations(Editors::MoveDirection::Up); });
    });
    m_destinations.down->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        KorvaneShell::RunGuarded([this] { MoveDestinations(Editors::MoveDirection::Down); });
    });
    // Sets the first button states from the filled lists; no selection event has arrived yet to do
    // it.
    UpdateButtons(m_inputs);
    UpdateButtons(m_destinations);
    return content;
}

wxSizer* TunnelRuleDlg::CreateControlAdditionalOptions()
{
    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    // The Options box's own static box, where the error-treatment row already sits.
    wxWindow* box = FindWindow(ID_RULE_ERROR_TREATMENT)->GetParent();
    // Save reads this checkbox without a null check, so an override that leaves it out has to
    // replace Save too.
    m_sortByPing = new wxCheckBox(box, wxID_ANY, kSortByPingText);
    m_sortByPing->SetToolTip(kSortByPingTooltip);
    m_sortByPing->SetValue(HasDestinationsPingSorter(GetTunnelRule()));
    row->Add(m_sortByPing, 0, wxALIGN_CENTER_VERTICAL);
    return row;
}

wxSizer* TunnelRuleDlg::CreateControlExtraButtons()
{
    // With null the base puts the standard buttons in a row of their own.
    if (!m_isFtp)
        return nullptr;
    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, kFtpNote), 0, wxALIGN_CENTER_VERTICAL);
    row->AddSpacer(kSpacer);
    const wxString page = ProductPageAddress(GetEnvironment().GetSettings(), kFtpPage);
    wxHyperlinkCtrl* link = new wxHyperlinkCtrl(this, wxID_ANY, kFtpLink, page);
    // Through the environment's page opener, not the toolkit's own browser launch.
    link->Bind(wxEVT_HYPERLINK, [this, page](wxHyperlinkEvent&) {
        KorvaneShell::RunGuarded([this, &page] { GetEnvironment().OpenPage(page); });
    });
    row->Add(link, 0, wxALIGN_CENTER_VERTICAL);
    return row;
}

// The endpoint lists are not passed on, since the rule already holds them from the handlers; only
// the FTP flag and the checkbox come from the dialog. The cast holds because both constructors
// install a TunnelRule and cloning keeps the dynamic type.
bool TunnelRuleDlg::Save(Korvane::Rule& rule)
{
    return Editors::SaveTunnelRule(static_cast<Korvane::TunnelRule&>(rule), m_isFtp, m_sortByPing->GetValue(),
                                   GetEnvironment().GetService(), Editors::GetGuiLog());
}

// The reference leads into the working rule itself, so writing through it is an edit, and the
// caller has to update the list box and call SetChanged.
Korvane::Collection<Korvane::RuleEndpoint>& TunnelRuleDlg::GetEndpoints(const Side& side)
{
    return side.isInput ? GetTunnelRule().GetInputs() : GetTunnelRule().GetDestinations();
}

wxListBox* TunnelRuleDlg::CreateControlEndpointList(wxWindow* parent, const Side& side,
                                                    const wxString& emptyListMessage)
{
    wxArrayString texts;
    const Korvane::Collection<Korvane::RuleEndpoint>& endpoints = GetEndpoints(side);
    for (uint32_t index = 0; index < endpoints.GetSize(); ++index)
        texts.Add(GetEndpointText(endpoints[index], side.isInput));
    // wxLB_EXTENDED allows several rows to be selected, which removing and moving use; editing
    // insists on one. The validator carries the message for an empty list and runs when OK
    // validates the dialog.
    wxListBox* list = new wxListBox(parent, wxID_ANY, wxDefaultPosition, kListSize, texts, wxLB_EXTENDED,
                                    ListNotEmptyValidator(emptyListMessage));
    list->SetToolTip(m_texts.listTooltip);
    list->SetMinSize(kListSize);
    return list;
}

wxBitmapButton* TunnelRuleDlg::CreateButton(wxWindow* parent, const char* image, const char* disabledImage,
                                            const wxString& tooltip)
{
    return CreateImageButton(GetEnvironment().GetTheme(), parent, image, disabledImage, tooltip);
}

// Filling, adding, editing and moving all take their row text from here, so an endpoint reads the
// same whichever way its row was written.
wxString TunnelRuleDlg::GetEndpointText(const Korvane::RuleEndpoint& endpoint, bool isInput)
{
    return KorvaneShell::GetEndpointFullText(endpoint, isInput, m_resolver);
}

// The toolkit does not promise an order for the selected rows, so they are sorted. RemoveEndpoints
// depends on ascending positions when it walks them backwards.
std::vector<std::size_t> TunnelRuleDlg::GetSelection(const Side& side) const
{
    wxArrayInt selections;
    side.list->GetSelections(selections);
    std::vector<std::size_t> selection(selections.begin(), selections.end());
    std::sort(selection.begin(), selection.end());
    return selection;
}

// The handlers keep a reference to the side, so it has to live as long as the controls. The
// members m_inputs and m_destinations do; a local Side would leave the handlers with a dangling
// reference.
void TunnelRuleDlg::BindSide(Side& side)
{
    side.list->Bind(wxEVT_LISTBOX, [this, &side](wxCommandEvent&) {
        KorvaneShell::RunGuarded([this, &side] { UpdateButtons(side); });
    });
    side.list->Bind(wxEVT_LISTBOX_DCLICK, [this, &side](wxCommandEvent&) {
        KorvaneShell::RunGuarded([this, &side] { EditEndpoint(side); });
    });
    side.edit->Bind(wxEVT_BUTTON, [this, &side](wxCommandEvent&) {
        KorvaneShell::RunGuarded([this, &side] { EditEndpoint(side); });
    });
    side.add->Bind(wxEVT_BUTTON, [this, &side](wxCommandEvent&) {
        KorvaneShell::RunGuarded([this, &side] { AddEndpoint(side); });
    });
    side.remove->Bind(wxEVT_BUTTON, [this, &side](wxCommandEvent&) {
        KorvaneShell::RunGuarded([this, &side] { RemoveEndpoints(side); });
    });
}

void TunnelRuleDlg::AddEndpoint(Side& side)
{
    EndpointDlg dialog(GetEnvironment(), this, side.isInput, m_isFtp);
    if (dialog.ShowModal() != wxID_OK)
        return;
    // Both the collection and the list box append at the end, which keeps rows and endpoints in
    // step. The new row is not selected, but the count has changed, so the buttons are worked out
    // again.
    GetEndpoints(side).Append(dialog.GetEndpoint());
    side.list->Append(GetEndpointText(dialog.GetEndpoint(), side.isInput));
    SetChanged();
    UpdateButtons(side);
}

void TunnelRuleDlg::EditEndpoint(Side& side)
{
    const std::vector<std::size_t> selection = GetSelection(side);
    // A double click also arrives here without going through the edit button's state, so the count
    // is checked again. Past this line there is exactly one row, and front is valid.
    if (selection.size() != 1)
        return;
    const uint32_t index = static_cast<uint32_t>(selection.front());
    EndpointDlg dialog(GetEnvironment(), this, GetEndpoints(side)[index], side.isInput, m_isFtp);
    if (dialog.ShowModal() != wxID_OK)
        return;
    // The dialog worked on a copy with the same UUID.
    GetEndpoints(side)[index] = dialog.GetEndpoint();
    side.list->SetString(index, GetEndpointText(dialog.GetEndpoint(), side.isInput));
    SetChanged();
}

void TunnelRuleDlg::RemoveEndpoints(Side& side)
{
    const std::vector<std::size_t> selection = GetSelection(side);
    if (selection.empty())
        return;
    // No is the default button, so pressing Enter by reflex removes nothing. Cancel counts the
    // same as No.
    const int answer = wxMessageBox(Editors::RemoveEndpointsQuestion(side.isInput), Editors::kRemoveEndpointsCaption,
                                    wxYES_NO | wxCANCEL | wxNO_DEFAULT | wxICON_QUESTION, this);
    if (answer != wxYES)
        return;
    // The rule is changed first, and rows go only if it reports a removal; otherwise the list box
    // would show fewer endpoints than the rule holds.
    if (Editors::RemoveEndpoints(GetTunnelRule(), side.isInput, selection)) {
        // Rows are deleted from the last to the first so that the remaining positions stay valid.
        // With rows 1 and 3 selected, 3 goes first and then 1; the other way round, deleting 1
        // would shift row 3 to 2 and the second call would hit the wrong row.
        for (auto index = selection.rbegin(); index != selection.rend(); ++index)
            side.list->Delete(static_cast<unsigned int>(*index));
        SetChanged();
    }
    UpdateButtons(side);
}

void TunnelRuleDlg::MoveDestinations(Editors::MoveDirection direction)
{
    // Not const, because the move replaces these positions with the ones the entries end up at,
    // and the loop at the end selects those.
    std::vector<std::size_t> selection = GetSelection(m_destinations);
    const std::vector<std::size_t> order = Editors::MoveDestinations(GetTunnelRule(), selection, direction);
    // An empty order means that nothing moved, so the rule is not marked as changed and the list
    // keeps its selection.
    if (order.empty())
        return;
    SetChanged();
    wxListBox* list = m_destinations.list;
    const Korvane::Collection<Korvane::RuleEndpoint>& destinations = GetTunnelRule().GetDestinations();
    // In place: the list keeps its scroll position.
    for (std::size_t index = 0; index < order.size(); ++index) {
        // Only rows whose entry changed are rewritten. An order of 0, 2, 1 leaves row 0 alone and
        // gives rows 1 and 2 new texts, read from the destinations, which are already in their new
        // order.
        if (order[index] != index)
            list->SetString(static_cast<unsigned int>(index),
                            GetEndpointText(destinations[static_cast<uint32_t>(index)], false));
        // The selection still marks the old positions, so each row is cleared before the new
        // positions are selected. Without this, a moved entry's former row would stay selected as
        // well.
        list->Deselect(static_cast<int>(index));
    }
    for (const std::size_t index : selection)
        list->SetSelection(static_cast<int>(index));
    // Selecting rows from code sends no selection event, so the handler from BindSide does not run
    // and the buttons are updated here.
    UpdateButtons(m_destinations);
}

// Has to be called after each change of the selection or the number of rows, as the states depend
// on both. The add button is not touched and stays enabled.
void TunnelRuleDlg::UpdateButtons(Side& side)
{
    const Editors::ListButtonStates states =
        Editors::GetListButtonStates(GetSelection(side).size(), side.list->GetCount(), !side.isInput);
    side.edit->Enable(states.edit);
    side.remove->Enable(states.remove);
    // Up and down are created together, so testing one of them covers both.
    if (side.up != nullptr) {
        side.up->Enable(states.up);
        side.down->Enable(states.down);
    }
}
