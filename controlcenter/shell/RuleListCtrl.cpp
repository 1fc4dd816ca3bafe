/*
 * Shows the rules as a four-column list and turns the user's clicks into sorting, a context menu
 * or an edit command. Reload rebuilds the rows from the shared rule map and change marks; each
 * list item carries an index into the row table, which leads back to a UUID and the sort keys.
 * Sorting moves the items but not the table, so positions must go through that index. Sort order
 * and dragged column widths come from the configuration and are written back when the control is
 * destroyed.
 */
#include "RuleListCtrl.h"

#include "Commands.h"
#include "Config.h"
#include "RuleListMenuState.h"
#include "RuleListSettings.h"
#include "RuleRowState.h"
#include "RuleSortKeys.h"
#include "ServiceAddressResolver.h"
#include "Theme.h"

#include <ServiceAdapter.h>

#include <wx/app.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/wupdlock.h>

#include <vector>

namespace KorvaneShell {

namespace {

const wxColour kDeletedNameColour(192, 192, 192);
// The stored width that asks for a column fitted to its content.
const long kFitToContent = -1;
const int kImageSize = 16;

// The position in this array fixes the image index: the two sort arrows take 0 and 1, so
// "GoRuleIcon.png" is 2 and "RemoveRuleIcon.png" is 6. A change of order must be matched by the
// image constants.
const char* const kRowImages[] = {"GoRuleIcon.png", "EditRuleIcon.png", "RuleIcon.png", "AddRuleIcon.png",
                                  "RemoveRuleIcon.png"};
// Same order as the COLUMN_ constants, which address the cells.
const char* const kColumnTitles[kRuleListColumns] = {"Name", "Inputs", "Destinations", "State"};

} // namespace

// Holds references to the rules, marks, owner, configuration and theme, so all of them must
// outlive the control; the configuration is still written to in its destructor.
class RuleListCtrl::Implementation
{
public:
    // What the list remembers of a rule. It keeps no pointer to the rule, so a rule replaced or
    // removed in the map leaves nothing dangling here.
    struct Row
    {
        std::wstring uuid;
        RuleSortKeys keys;
    };

    Implementation(RuleListCtrl& list, const RuleMap& rules, const ChangeMarks& marks, RuleListOwner& owner,
                   Config& config, const Theme& theme)
        : m_list(list), m_rules(rules), m_marks(marks), m_owner(owner), m_config(config), m_theme(theme)
    {
        m_sorting.Load(m_config);
    }

    void MakeImages()
    {
        wxImageList* images = new wxImageList(kImageSize, kImageSize, true);
        wxBitmap bitmap;
        m_theme.GetSortAscImage(bitmap);
        images->Add(bitmap);
        m_theme.GetSortDescImage(bitmap);
        images->Add(bitmap);
        for (const char* file : kRowImages) {
            m_theme.GetImage(bitmap, file);
            // A missing file keeps its place, so the indices of the others hold.
            if (!bitmap.IsOk() || bitmap.GetWidth() != kImageSize || bitmap.GetHeight() != kImageSize)
                bitmap = wxBitmap(kImageSize, kImageSize);
            images->Add(bitmap);
        }
        // The list takes ownership of the images.
        m_list.AssignImageList(images, wxIMAGE_LIST_SMALL);
    }

    // Depends on the position alone, so the stripes must be painted again whenever the items move.
    const wxColour& RowColour(long position) const
    {
        return position % 2 == 0 ? m_theme.GetFirstRowColour() : m_theme.GetSecondRowColour();
    }

    // Translates a position on screen into a row. With A, B and C added in that order and shown in
    // reverse, position 0 carries index 2 and gives C. An index outside the table gives null.
    const Row* RowAt(long position) const
    {
        const wxUIntPtr index = m_list.GetItemData(position);
        return index < m_rows.size() ? &m_rows[index] : nullptr;
    }

    // Adds to the set without clearing it first.
    void GetSelectedUuids(std::set<std::wstring>& uuids) const
    {
        for (long position = m_list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); position != -1;
             position = m_list.GetNextItem(position, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
            if (const Row* row = RowAt(position))
                uuids.insert(row->uuid);
    }

    const Row* FirstSelectedRow() const
    {
        const long position = m_list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
        return position == -1 ? nullptr : RowAt(position);
    }

    void Reload(bool serviceStarted)
    {
        // The selection is remembered by UUID, because positions and indices mean nothing once the
        // list is rebuilt.
        std::set<std::wstring> selected;
        GetSelectedUuids(selected);
        // Holds back repainting until the function returns, which avoids flicker while rows are
        // added, sorted and selected.
        const wxWindowUpdateLocker frozen(&m_list);
        m_list.DeleteAllItems();
        m_rows.clear();
        m_rows.reserve(m_rules.size());
        ServiceAddressResolver resolver(m_owner.GetService());
        for (const auto& entry : m_rules) {
            // An empty map entry gets no row, so the indices count the rows added, not the entries
            // of the map.
            if (!entry.second)
                continue;
            AddRow(entry.first, *entry.second, serviceStarted, resolver);
        }
        // Fitting needs content to measure, so the widths wait for the first reload that yields
        // rows. Later reloads leave them alone and keep what the user has dragged.
        if (m_widthsPending && m_list.GetItemCount() > 0) {
            RestoreWidths();
            m_widthsPending = false;
        }
        // Without toggling, the stored direction is kept; a reload must not turn the order round.
        if (m_sorting.GetSortedBy() != kRuleListUnsorted)
            SortBy(m_sorting.GetSortedBy(), false);
        // Rules that have vanished since are simply not found again, and their selection lapses.
        for (long position = 0; position < m_list.GetItemCount(); ++position) {
            const Row* row = RowAt(position);
            if (row != nullptr && selected.count(row->uuid) != 0)
                m_list.SetItemState(position, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        }
    }

    void AddRow(const std::wstring& uuid, const Korvane::Rule& rule, bool serviceStarted,
                AddressTextResolver& resolver)
    {
        const long position = m_list.GetItemCount();
        const RuleRowState state = GetRuleRowState(m_marks, rule, serviceStarted);
        wxListItem item;
        item.SetId(position);
        item.SetText(rule.GetName().GetCStr());
        item.SetImage(state.image);
        // The index this row will have after the push_back at the end. Inserting an item and
        // adding a row must stay paired, or later items would point to the wrong rule.
        item.SetData(static_cast<wxUIntPtr>(m_rows.size()));
        item.SetBackgroundColour(RowColour(position));
        if (state.grey)
            item.SetTextColour(kDeletedNameColour);
        // The item has to exist before its other columns can be filled.
        m_list.InsertItem(item);
        m_list.SetItem(position, COLUMN_INPUTS, GetRuleText(rule, true, resolver));
        m_list.SetItem(position, COLUMN_DESTINATIONS, GetRuleText(rule, false, resolver));
        m_list.SetItem(position, COLUMN_STATE, state.text);
        m_rows.push_back(Row{uuid, GetRuleSortKeys(rule, state.sortValue)});
    }

    void RestoreWidths()
    {
        for (int column = COLUMN_NAME; column <= COLUMN_DESTINATIONS; ++column) {
            const long width = m_config.ReadLong(RuleListWidthKey(column), kFitToContent);
            if (width != kFitToContent) {
                m_list.SetColumnWidth(column, static_cast<int>(width));
                continue;
            }
            // Fitted to the rows, but never narrower than the title.
            m_list.SetColumnWidth(column, wxLIST_AUTOSIZE_USEHEADER);
            // The automatic width can be known only by applying it and reading it back; it is then
            // cut down if it is too wide for the visible area.
            const int fitted = m_list.GetColumnWidth(column);
            const int limited = LimitFittedWidth(fitted, m_list.GetClientSize().GetWidth());
            if (limited != fitted)
                m_list.SetColumnWidth(column, limited);
        }
    }

    void SaveSettings()
    {
        // Only columns the user dragged are written, so a fitted column stays fitted next time.
        // Dragging Destinations, column 2, sets the mask to 4, and 4 shifted right by 2 leaves the
        // 1 tested for.
        for (int column = 0; column < kRuleListColumns; ++column)
            if ((m_widthsChanged >> column & 1) != 0)
                m_config.Write(RuleListWidthKey(column), static_cast<long>(m_list.GetColumnWidth(column)));
        m_sorting.Save(m_config);
    }

    void SortBy(int column, bool toggle)
    {
        // Also catches the -1 of a click on the header outside the columns.
        if (column < 0 || column >= kRuleListColumns)
            return;
        // Must come before SortItems, since Compare reads the column and direction from here.
        m_sorting.SortBy(column, toggle);
        m_list.SortItems(&Implementation::Compare, reinterpret_cast<wxIntPtr>(this));
        for (int other = 0; other < kRuleListColumns; ++other) {
            wxListItem header;
            // With this mask the header's title and width stay as they are; the image -1 removes
            // the arrow of a column no longer sorted by.
            header.SetMask(wxLIST_MASK_IMAGE);
            header.SetImage(other != column ? -1
                                            : (m_sorting.IsAscending(column) ? IMAGE_SORT_ASCENDING
                                                                             : IMAGE_SORT_DESCENDING));
            m_list.SetColumn(other, header);
        }
        // The items took their colours along when they moved, so the stripes are laid anew.
        for (long position = 0; position < m_list.GetItemCount(); ++position)
            m_list.SetItemBackgroundColour(position, RowColour(position));
    }

    // The sort runs inside SortItems, so the implementation itself can be the datum.
    static int wxCALLBACK Compare(wxIntPtr first, wxIntPtr second, wxIntPtr datum)
    {
        if (first == second)
            return 0;
        const Implementation& self = *reinterpret_cast<const Implementation*>(datum);
        const std::size_t a = static_cast<std::size_t>(first);
        const std::size_t b = static_cast<std::size_t>(second);
        if (a >= self.m_rows.size() || b >= self.m_rows.size())
            return 0;
        const int column = self.m_sorting.GetSortedBy();
        return CompareRuleRows(self.m_rows[a].keys, self.m_rows[b].keys, column, self.m_sorting.IsAscending(column));
    }

    // Counts the selection by state and lets GetRuleListMenuState decide which commands are
    // enabled. The menu is a snapshot: it is built anew for each opening and belongs to the
    // caller.
    wxMenu* MakeContextMenu() const
    {
        std::set<std::wstring> uuids;
        GetSelectedUuids(uuids);
        RuleSelection selection;
        selection.selected = static_cast<unsigned>(uuids.size());
        selection.notDeleted = m_owner.CountSelectedNotDeleted(uuids);
        selection.changed = m_owner.CountSelectedChanged(uuids);
        selection.disabled = m_owner.CountSelectedDisabled(uuids);
        selection.enabled = m_owner.CountSelectedEnabled(uuids);
        const RuleListMenuState state =
            GetRuleListMenuState(selection, m_owner.GetService().IsConnected(), m_owner.HasCopiedRules());

        wxMenu* menu = new wxMenu();
        // A new rule needs no selection and is offered even without a connection.
        Append(*menu, ID_COMMAND_NEW_RULE, "&New...\tCtrl-N", "AddRuleIcon.png", true);
        Append(*menu, ID_COMMAND_EDIT_RULE, "&Edit...\tF4", "EditRuleIcon.png", state.edit);
        menu->AppendSeparator();
        Append(*menu, ID_COMMAND_CUT_RULES, "Cu&t Rule(s)\tCtrl-X", "CutIcon.png", state.cut);
        Append(*menu, ID_COMMAND_COPY_RULES, "&Copy Rule(s)\tCtrl-C", "CopyIcon.png", state.copy);
        Append(*menu, ID_COMMAND_PASTE_RULES, "&Pase Rule(s)\tCtrl-V", "PasteIcon.png", state.paste);
        menu->AppendSeparator();
        Append(*menu, ID_COMMAND_ENABLE_RULES, "&Enable Rule(s)", "GoRuleIcon.png", state.enable);
        Append(*menu, ID_COMMAND_DISABLE_RULES, "&Disable Rule(s)", "RuleIcon.png", state.disable);
        menu->AppendSeparator();
        Append(*menu, ID_COMMAND_APPLY_SELECTED_CHANGES, "&Apply changes", nullptr, state.applyOrCancel);
        Append(*menu, ID_COMMAND_CANCEL_SELECTED_CHANGES, "&Cancel changes", nullptr, state.applyOrCancel);
        menu->AppendSeparator();
        Append(*menu, ID_COMMAND_DELETE_RULES, "&Delete", "RemoveRuleIcon.png", state.remove);
        return menu;
    }

    // The bitmap is set before the item joins the menu, as the toolkit requires, and the item is
    // enabled or disabled once it belongs there. An image that cannot be loaded leaves a plain
    // entry.
    void Append(wxMenu& menu, int id, const char* label, const char* image, bool enabled) const
    {
        wxMenuItem* item = new wxMenuItem(&menu, id, label);
        if (image != nullptr) {
            wxBitmap bitmap;
            m_theme.GetImage(bitmap, image);
            if (bitmap.IsOk())
                item->SetBitmap(bitmap);
        }
        menu.Append(item);
        item->Enable(enabled);
    }

    // A double click or Enter edits the first selected rule, unless it is marked as deleted.
    void OnActivated()
    {
        const Row* row = FirstSelectedRow();
        if (row == nullptr)
            return;
        const auto mark = m_marks.find(row->uuid);
        if (mark != m_marks.end() && mark->second == CHANGE_DELETED)
            return;
        // Queued rather than handled at once, so the list finishes its own event before an editor
        // opens. It is the same command the menu sends, and the queue takes ownership of the
        // event.
        if (wxWindow* top = wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr)
            wxQueueEvent(top, new wxCommandEvent(wxEVT_MENU, ID_COMMAND_EDIT_RULE));
    }

    RuleListCtrl& m_list;
    const RuleMap& m_rules;
    const ChangeMarks& m_marks;
    RuleListOwner& m_owner;
    Config& m_config;
    const Theme& m_theme;
    RuleListSorting m_sorting;
    // One bit per column, set when the user has dragged its edge.
    unsigned m_widthsChanged = 0;
    std::vector<Row> m_rows;
    bool m_widthsPending = true;
};

RuleListCtrl::RuleListCtrl(const RuleMap& rules, const ChangeMarks& marks, wxWindow* parent, RuleListOwner& owner,
                           Config& config, const Theme& theme, const wxPoint& position, const wxSize& size,
                           const wxString& name)
    : wxListCtrl(parent, wxID_ANY, position, size, wxLC_REPORT | wxLC_HRULES | wxLC_VRULES, wxDefaultValidator,
                 name),
      m_implementation(new Implementation(*this, rules, marks, owner, config, theme))
{
    m_implementation->MakeImages();
    for (int column = 0; column < kRuleListColumns; ++column)
        InsertColumn(column, kColumnTitles[column], wxLIST_FORMAT_LEFT);

    Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& event) { SortBy(event.GetColumn(), true); });
    Bind(wxEVT_LIST_COL_END_DRAG, [this](wxListEvent& event) {
        // The range is checked first because the column serves as a shift count.
        if (event.GetColumn() >= 0 && event.GetColumn() < kRuleListColumns)
            m_implementation->m_widthsChanged |= 1u << event.GetColumn();
        // Lets the toolkit go on with its own handling of the drag.
        event.Skip();
    });
    Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { m_implementation->OnActivated(); });
    Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent&) {
        std::unique_ptr<wxMenu> menu(MakeContextMenu());
        // PopupMenu returns after the menu has closed, so the menu can be deleted at the end of
        // the handler.
        PopupMenu(menu.get());
    });
}

RuleListCtrl::~RuleListCtrl()
{
    // Done in the destructor's body, while the underlying list control still exists and can report
    // its column widths.
    m_implementation->SaveSettings();
}

void RuleListCtrl::Reload(bool serviceStarted)
{
    m_implementation->Reload(serviceStarted);
}

void RuleListCtrl::SortBy(int column, bool toggle)
{
    m_implementation->SortBy(column, toggle);
}

// With several rows selected, the first from the top counts. The pointer belongs to the rule map
// and holds only as long as that entry does.
const Korvane::Rule* RuleListCtrl::GetSelectedRule() const
{
    const Implementation::Row* row = m_implementation->FirstSelectedRow();
    if (row == nullptr)
        return nullptr;
    // Looked up afresh, as the map may have changed since the last reload; a rule no longer there
    // gives null.
    const auto found = m_implementation->m_rules.find(row->uuid);
    return found == m_implementation->m_rules.end() ? nullptr : found->second.get();
}

void RuleListCtrl::GetSelectedRuleUuids(std::set<std::wstring>& uuids) const
{
    m_implementation->GetSelectedUuids(uuids);
}

void RuleListCtrl::SelectAll()
{
    for (long position = 0; position < GetItemCount(); ++position)
        SetItemState(position, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

wxMenu* RuleListCtrl::MakeContextMenu() const
{
    return m_implementation->MakeContextMenu();
}

} // namespace KorvaneShell
