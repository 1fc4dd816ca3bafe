/*
 * Lets the user edit an ordered list of HTTP proxies on the dialog's own copy, m_proxies. Row i of
 * the list box always stands for m_proxies[i], so a change to the vector has to be followed by
 * FillList or, as in Move, by rewriting the rows. Both ways end in UpdateButtons, because changing
 * the list box from code sends no selection event. Adding and editing go through a ProxyDlg, whose
 * result is taken only on wxID_OK.
 */
#include "ProxyCascadeDlg.h"

#include "EditorEnvironment.h"
#include "HandlerGuard.h"
#include "EditingHelpers.h"
#include "ProxyDlg.h"
#include "Theme.h"
#include "Validators.h"

#include <wx/bmpbuttn.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/statline.h>

#include <algorithm>

namespace {

const int kBorder = 12;
const int kGap = 5;

} // namespace

ProxyCascadeDlg::ProxyCascadeDlg(EditorEnvironment& environment, wxWindow* parent, const Editors::ProxyCascade& proxies)
    : wxDialog(parent, wxID_ANY, L"Cascade HTTP tunnel settings"), m_environment(environment), m_proxies(proxies)
{
    wxBoxSizer* main = new wxBoxSizer(wxVERTICAL);
    wxStaticBoxSizer* box = new wxStaticBoxSizer(wxHORIZONTAL, this, L"HTTP proxy server list");
    wxWindow* boxWindow = box->GetStaticBox();
    // Several rows can be selected at once, so moving and removing work on a set of indexes. The
    // validator runs from OnOk.
    m_list = new wxListBox(boxWindow, wxID_ANY, wxDefaultPosition, wxSize(300, 160), 0, nullptr, wxLB_EXTENDED,
                           ListNotEmptyValidator(Editors::kEmptyCascadeMessage));
    m_list->Bind(wxEVT_LISTBOX, &ProxyCascadeDlg::OnSelect, this);
    m_list->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { KorvaneShell::RunGuarded([this] { EditSelected(); }); });
    box->Add(m_list, 1, wxEXPAND | wxALL, kGap);
    wxBoxSizer* buttons = new wxBoxSizer(wxVERTICAL);
    m_up = AddImageButton(boxWindow, buttons, "ArrowUpButton.png", "ArrowUpButtonDisabled.png", L"Move selected up.");
    m_down = AddImageButton(boxWindow, buttons, "ArrowDownButton.png", "ArrowDownButtonDisabled.png",
                            L"Move selected down.");
    m_edit = AddImageButton(boxWindow, buttons, "EditItemButton.png", "EditItemButtonDisabled.png", L"Edit selected.");
    m_add = AddImageButton(boxWindow, buttons, "AddItemButton.png", "AddItemButtonDisabled.png", L"Add new.");
    m_remove = AddImageButton(boxWindow, buttons, "RemoveItemButton.png", "RemoveItemButtonDisabled.png",
                              L"Remove selected.");
    box->Add(buttons, 0, wxTOP | wxBOTTOM | wxRIGHT, kGap);
    main->Add(box, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, kBorder);
    main->Add(new wxStaticLine(this), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, kBorder);
    main->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL | wxHELP), 0, wxEXPAND | wxALL, kBorder);
    SetSizerAndFit(main);
    CentreOnParent();

    m_up->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { KorvaneShell::RunGuarded([this] { Move(Editors::MoveDirection::Up); }); });
    m_down->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { KorvaneShell::RunGuarded([this] { Move(Editors::MoveDirection::Down); }); });
    m_edit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { KorvaneShell::RunGuarded([this] { EditSelected(); }); });
    m_add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        KorvaneShell::RunGuarded([this] {
            ProxyDlg dialog(m_environment, this, true);
            if (dialog.ShowModal() == wxID_OK) {
                // A new proxy goes to the end of the cascade.
                m_proxies.push_back(dialog.GetInfo());
                FillList();
            }
        });
    });
    m_remove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        KorvaneShell::RunGuarded([this] {
            const std::vector<std::size_t> selection = GetSelection();
            // The entries to keep are collected first, because erasing one by one would shift the
            // remaining indexes. With four proxies and rows 1 and 3 selected, 0 and 2 are kept.
            // The search needs the ascending order GetSelection provides.
            Editors::ProxyCascade kept;
            for (std::size_t index = 0; index < m_proxies.size(); ++index) {
                if (!std::binary_search(selection.begin(), selection.end(), index))
                    kept.push_back(m_proxies[index]);
            }
            // Swapped in only once complete, so a failure while copying leaves the cascade as it
            // was.
            m_proxies.swap(kept);
            FillList();
        });
    });
    Bind(wxEVT_BUTTON, &ProxyCascadeDlg::OnOk, this, wxID_OK);
    Bind(wxEVT_BUTTON, &ProxyCascadeDlg::OnHelp, this, wxID_HELP);
    // Has to come after the buttons are created, since it ends in UpdateButtons.
    FillList();
}

wxBitmapButton* ProxyCascadeDlg::AddImageButton(wxWindow* parent, wxSizer* column, const char* image,
                                                const char* disabledImage, const wchar_t* tooltip)
{
    wxBitmapButton* button = CreateImageButton(m_environment.GetTheme(), parent, image, disabledImage, tooltip);
    column->Add(button, 0, wxBOTTOM, kGap);
    return button;
}

std::vector<std::size_t> ProxyCascadeDlg::GetSelection() const
{
    wxArrayInt selections;
    m_list->GetSelections(selections);
    std::vector<std::size_t> selection(selections.begin(), selections.end());
    // The toolkit promises no order for the selected rows.
    std::sort(selection.begin(), selection.end());
    return selection;
}

void ProxyCascadeDlg::FillList()
{
    wxArrayString entries;
    for (const Editors::ProxyInfo& proxy : m_proxies)
        entries.Add(wxString(Editors::ProxyEntryText(proxy)));
    // Set replaces all rows and drops the selection, so after adding, editing or removing only
    // "Add new." stays enabled.
    m_list->Set(entries);
    UpdateButtons();
}

void ProxyCascadeDlg::UpdateButtons()
{
    const std::size_t selected = GetSelection().size();
    // A move needs a selected entry and at least one other to pass: with three proxies, one or two
    // selected enable the arrows, all three do not. Where the selection lies is not considered.
    m_up->Enable(selected > 0 && m_proxies.size() > selected);
    m_down->Enable(selected > 0 && m_proxies.size() > selected);
    m_edit->Enable(selected == 1);
    m_remove->Enable(selected > 0);
}

void ProxyCascadeDlg::Move(Editors::MoveDirection direction)
{
    std::vector<std::size_t> selection = GetSelection();
    const std::vector<std::size_t> order = Editors::MoveSelection(m_proxies.size(), selection, direction);
    // An empty order means there is nothing to move.
    if (order.empty())
        return;
    Editors::Reorder(m_proxies, order);
    // In place: the list keeps its scroll position, and the moved entries stay selected.
    for (std::size_t index = 0; index < m_proxies.size(); ++index) {
        m_list->SetString(static_cast<unsigned int>(index), wxString(Editors::ProxyEntryText(m_proxies[index])));
        m_list->Deselect(static_cast<int>(index));
    }
    // Comes after the loop has deselected every row, or rows from the old selection would stay
    // marked next to the new ones.
    for (const std::size_t index : selection)
        m_list->SetSelection(static_cast<int>(index));
    UpdateButtons();
}

void ProxyCascadeDlg::EditSelected()
{
    const std::vector<std::size_t> selection = GetSelection();
    // A double click gets here without passing the "Edit selected." button, so the count is
    // checked again.
    if (selection.size() != 1)
        return;
    ProxyDlg dialog(m_environment, this, m_proxies[selection.front()], true);
    if (dialog.ShowModal() == wxID_OK) {
        // The index still fits, as the modal dialog blocks this one while it is open.
        m_proxies[selection.front()] = dialog.GetInfo();
        FillList();
    }
}

void ProxyCascadeDlg::OnSelect(wxCommandEvent&)
{
    KorvaneShell::RunGuarded([this] { UpdateButtons(); });
}

void ProxyCascadeDlg::OnOk(wxCommandEvent&)
{
    KorvaneShell::RunGuarded([this] {
        // Ends the dialog only if the validators pass, otherwise it stays open. A wxDialog
        // validates recursively by default, which reaches the list inside its group box.
        if (Validate())
            EndModal(wxID_OK);
    });
}

void ProxyCascadeDlg::OnHelp(wxCommandEvent&)
{
    KorvaneShell::RunGuarded([this] { m_environment.ShowHelp(L"dialogs/proxy-cascade"); });
}
