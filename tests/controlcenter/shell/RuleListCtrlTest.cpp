/*
 * Tests the rule list control in a real window on the screen: cell texts, sorting, selection,
 * colours, column widths, the double click and the context menu. The fixture owns the maps of
 * rules and change marks, which the list and its owner work on, so a test changes the maps and
 * then calls Reload() to bring the rows up to date. Some checks ask the control for its state;
 * others send simulated mouse input or read pixels from a screenshot, and these need the window to
 * be visible and its events to be handled first.
 */
#include "Config.h"
#include "RuleListCtrl.h"
#include "Theme.h"

#include "FakeControlService.h"
#include "GuiTesting.h"

#include <ServiceAdapter.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace KorvaneShell;
using namespace KorvaneTest;
using Korvane::BasicString;
using Korvane::RuleEndpoint;

namespace {

// The pixel checks compare with these colours exactly: white for rows at even positions, cream for
// rows at odd ones, and the grey by which the header's arrow is recognised.
const wxColour kWhite(255, 255, 255);
const wxColour kCream(255, 255, 235);
const wxColour kArrow(0xAC, 0xA8, 0x99);

// The owner as the service window would be, never connected (nothing reachable).
class FakeOwner : public RuleListOwner
{
public:
    FakeOwner(const RuleMap& rules, const ChangeMarks& marks) : m_rules(rules), m_marks(marks) {}

    ServiceAdapter& GetService() override { return *m_adapter; }
    // Destroys the adapter held until now, so a reference obtained earlier from GetService() must
    // not be used afterwards.
    void Use(std::unique_ptr<ServiceAdapter> adapter) { m_adapter = std::move(adapter); }
    unsigned CountSelectedNotDeleted(const std::set<std::wstring>& uuids) const override
    {
        // A rule without a mark yields -1 and therefore counts as not deleted.
        return Count(uuids, [&](const std::wstring& uuid) { return Mark(uuid) != CHANGE_DELETED; });
    }
    unsigned CountSelectedChanged(const std::set<std::wstring>& uuids) const override
    {
        return Count(uuids, [&](const std::wstring& uuid) { return Mark(uuid) != -1; });
    }
    unsigned CountSelectedDisabled(const std::set<std::wstring>& uuids) const override
    {
        // at() throws std::out_of_range for an unknown UUID, so the set may name only rules that
        // are in the map. The mark lookups have no such condition.
        return Count(uuids, [&](const std::wstring& uuid) { return !m_rules.at(uuid)->IsEnabled(); });
    }
    unsigned CountSelectedEnabled(const std::set<std::wstring>& uuids) const override
    {
        return Count(uuids, [&](const std::wstring& uuid) { return m_rules.at(uuid)->IsEnabled(); });
    }
    // No rules are ever on offer for pasting here, in line with the disabled paste entry that the
    // context menu test expects.
    bool HasCopiedRules() const override { return false; }

private:
    // Gives the rule's change mark, or -1 when it has none; the counts above rely on -1 being
    // different from every mark.
    int Mark(const std::wstring& uuid) const
    {
        const auto found = m_marks.find(uuid);
        return found == m_marks.end() ? -1 : found->second;
    }
    template <typename Test>
    static unsigned Count(const std::set<std::wstring>& uuids, Test test)
    {
        unsigned count = 0;
        for (const std::wstring& uuid : uuids)
            count += test(uuid) ? 1 : 0;
        return count;
    }

    // References to the fixture's maps, so a rule or mark that a test adds later is counted
    // without telling the owner.
    const RuleMap& m_rules;
    const ChangeMarks& m_marks;
    // Created in place so that GetService() has an adapter to return before a test calls Use().
    std::unique_ptr<ServiceAdapter> m_adapter{new ServiceAdapter(L"http://127.0.0.1:1")};
};

// A frame (the top window, which receives the edit command) holding one list over its own maps.
class RuleListFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_frame = new wxFrame(nullptr, wxID_ANY, "Rules", wxPoint(0, 0), wxSize(900, 400));
        wxTheApp->SetTopWindow(m_frame);
        // 6012 is the id of the edit command, the same one the context menu uses. The handler only
        // counts, so a test can tell whether an editor would have been opened.
        m_frame->Bind(wxEVT_MENU, [this](wxCommandEvent&) { ++m_edits; }, 6012);
        Open();
        m_frame->Show();
        // Simulated mouse input and screenshots work on the real screen, so no test may start
        // before the list is visible there.
        ASSERT_TRUE(PumpUntil([&] { return m_list->IsShownOnScreen(); }));
    }
    void TearDown() override
    {
        // Cleared first, so that the application does not go on naming a frame that is about to be
        // deleted.
        wxTheApp->SetTopWindow(nullptr);
        m_frame->Destroy();
        // The condition is never true, so this simply runs events for 0.05 seconds. Destroy()
        // leaves the frame's deletion to the event loop, and the list in it refers to the
        // fixture's maps, configuration and theme, so it should be gone before those members are.
        PumpUntil([] { return false; }, 0.05);
    }

    void Open()
    {
        m_list = new RuleListCtrl(m_rules, m_marks, m_frame, m_owner, m_config, m_theme, wxPoint(0, 0),
                                  wxSize(880, 360));
    }
    // The list's settings go to the configuration as it goes.
    void Reopen()
    {
        // A child window is deleted at once by Destroy(), unlike the frame, so the old list has
        // already stored its settings when Open() creates the next one.
        m_list->Destroy();
        Open();
        // Lets the frame fit the new list into its client area, since the frame itself has not
        // changed size and would not do so by itself.
        m_frame->Layout();
    }

    // Stores an enabled or disabled tunnel rule with the given input and one fixed destination. A
    // rule already stored under the UUID is replaced, and the list shows the change only after a
    // Reload().
    std::wstring Add(const std::wstring& uuid, const std::wstring& name, const wchar_t* input, bool enabled = true)
    {
        std::unique_ptr<Korvane::TunnelRule> rule(new Korvane::TunnelRule(BasicString<wchar_t>(uuid.c_str())));
        rule->SetName(BasicString<wchar_t>(name.c_str()));
        rule->Enable(enabled);
        rule->GetInputs().Append(RuleEndpoint(BasicString<wchar_t>(input), true));
        rule->GetDestinations().Append(RuleEndpoint(BasicString<wchar_t>(L"tcp://127.0.0.1:8080"), false));
        m_rules[uuid] = std::move(rule);
        return uuid;
    }

    std::vector<std::wstring> Column(int column) const
    {
        std::vector<std::wstring> texts;
        for (long row = 0; row < m_list->GetItemCount(); ++row)
            texts.push_back(m_list->GetItemText(row, column).ToStdWstring());
        return texts;
    }
    // The search starts before the first row and gives -1 when no row has that name. Row numbers
    // change with sorting and reloading, so tests look them up just before use.
    long RowOf(const std::wstring& name) const { return m_list->FindItem(-1, name); }
    // The tests expect 0 for the up arrow (ascending), 1 for the down arrow (descending) and -1
    // for a column without an arrow.
    int HeaderImage(int column) const
    {
        wxListItem item;
        item.SetMask(wxLIST_MASK_IMAGE);
        m_list->GetColumn(column, item);
        return item.GetImage();
    }
    // Client coordinates (header included) to the screen.
    wxPoint OnScreen(const wxPoint& client) const { return m_list->ClientToScreen(client); }
    wxRect RowRect(long row) const
    {
        wxRect rect;
        m_list->GetItemRect(row, rect);
        return rect;
    }
    // Adds up the widths of the columns to the left and clicks 20 pixels into the wanted one. With
    // widths of 100 and 200, column 2 starts at 300 and is clicked at 320. The list must not be
    // scrolled sideways.
    void ClickHeader(int column)
    {
        int x = 0;
        for (int before = 0; before < column; ++before)
            x += m_list->GetColumnWidth(before);
        wxUIActionSimulator input;
        input.MouseMove(OnScreen(wxPoint(x + 20, 8)));
        input.MouseClick();
        // There is no single condition to wait for, so events run for a fixed time in which the
        // click is delivered and the list sorts itself.
        PumpUntil([] { return false; }, 0.3);
    }
    void DoubleClickRow(long row)
    {
        const wxRect rect = RowRect(row);
        wxUIActionSimulator input;
        // Aims 30 pixels in from the row's left edge and at half its height, well inside the first
        // column.
        input.MouseMove(OnScreen(wxPoint(rect.x + 30, rect.y + rect.height / 2)));
        input.MouseDblClick();
        PumpUntil([] { return false; }, 0.3);
    }
    wxImage Shot()
    {
        // Refresh() marks the list as needing a repaint and Update() carries it out at once. The
        // short wait then gives the screen time to show the result before its pixels are copied.
        m_list->Refresh();
        m_list->Update();
        PumpUntil([] { return false; }, 0.2);
        return Screenshot(wxRect(m_list->GetScreenPosition(), m_list->GetSize()));
    }
    RuleMap m_rules;
    ChangeMarks m_marks;
    // Declared after the two maps, so it is constructed after them and destroyed before them.
    FakeOwner m_owner{m_rules, m_marks};
    Config m_config{std::string()};
    Theme m_theme;
    wxFrame* m_frame = nullptr;
    RuleListCtrl* m_list = nullptr;
    int m_edits = 0;
};

// Rows of the arrow's colour in that screen area: the first and last row that hold any.
std::pair<int, int> ArrowWidths(const wxImage& image, const wxRect& area)
{
    // A five-row arrow on rows 6 to 10 has its middle at 8. Pointing down, its widest row is 6 and
    // the result is {4, -2}; pointing up, its widest row is 10 and the result is {4, 2}. An area
    // without the colour gives {-1, -1}.
    int first = -1;
    int last = -1;
    int widest = -1;
    int widestRow = -1;
    for (int y = area.y; y < area.GetBottom(); ++y) {
        int count = 0;
        for (int x = area.x; x < area.GetRight(); ++x)
            count += ColourAt(image, x, y) == kArrow ? 1 : 0;
        if (count == 0)
            continue;
        if (first == -1)
            first = y;
        last = y;
        // Strictly greater, so among equally wide rows the topmost one counts.
        if (count > widest) {
            widest = count;
            widestRow = y;
        }
    }
    if (first == -1)
        return {-1, -1};
    // Negative: the wide row on top (pointing down); positive: at the bottom (pointing up).
    return {last - first, widestRow - (first + last) / 2};
}

// The darkest channel value of the cell's pixels.
int DarkestIn(const wxImage& image, const wxRect& area)
{
    // Takes the lowest of all red, green and blue values in the area. Light grey text keeps all
    // three high, black text brings them near 0, and a strong colour such as pure red would count
    // as dark too.
    int darkest = 255;
    for (int y = area.y; y < area.GetBottom(); ++y)
        for (int x = area.x; x < area.GetRight(); ++x) {
            const wxColour colour = ColourAt(image, x, y);
            darkest = std::min({darkest, int(colour.Red()), int(colour.Green()), int(colour.Blue())});
        }
    return darkest;
}

} // namespace

TEST_F(RuleListFixture, RowsShowNamesEndpointsAndStates)
{
    // The five rules cover an enabled, a disabled, an added and a deleted rule, and one with an
    // empty name, each with a different form of input.
    Add(L"1", L"web", L"tcp://:80?adapter=loopback");
    Add(L"2", L"off", L"tcp://:81?adapter=eth0", false);
    Add(L"3", L"new", L"bogus://stored as is");
    Add(L"4", L"gone", L"pipe://p");
    Add(L"5", L"", L"udp://:53");
    m_marks[L"3"] = CHANGE_ADDED;
    m_marks[L"4"] = CHANGE_DELETED;
    m_list->Reload(true);
    EXPECT_EQ((std::vector<std::wstring>{L"web", L"off", L"new", L"gone", L""}), Column(0));
    // Not connected: a named adapter is unknown without asking; a scheme no module knows shows as stored.
    EXPECT_EQ((std::vector<std::wstring>{L"> tcp://127.0.0.1:80", L"> tcp://<unknown>:81", L"bogus://stored as is",
                                         L"pipe://p", L"udp://:53"}),
              Column(1));
    EXPECT_EQ(std::wstring(L"tcp://127.0.0.1:8080"), Column(2)[0]);
    // The argument of Reload() decides between "online" and "stopped" for enabled rules without a
    // mark. The disabled rule and the marked ones keep their own text either way, as the second
    // check shows.
    EXPECT_EQ((std::vector<std::wstring>{L"online", L"disabled", L"added", L"deleted", L"online"}), Column(3));
    m_list->Reload(false);
    EXPECT_EQ((std::vector<std::wstring>{L"stopped", L"disabled", L"added", L"deleted", L"stopped"}), Column(3));

    // Destroys the rules while the list still has rows for them; the reload has to remove those
    // rows and leave no selected rule behind.
    m_rules.clear();
    m_marks.clear();
    m_list->Reload(true);
    EXPECT_EQ(0, m_list->GetItemCount());
    EXPECT_EQ(nullptr, m_list->GetSelectedRule());
}

TEST_F(RuleListFixture, HeaderClicksSortAndFlipTheDrawnArrow)
{
    Add(L"1", L"b", L"tcp://127.0.0.1:2");
    Add(L"2", L"c", L"tcp://127.0.0.1:1");
    Add(L"3", L"a", L"tcp://127.0.0.1:3");
    m_list->Reload(true);
    EXPECT_EQ((std::vector<std::wstring>{L"b", L"c", L"a"}), Column(0)) << "unsorted: in UUID order";
    EXPECT_EQ(-1, HeaderImage(0));

    // The first row's top edge is the header's height, so this covers the first header cell, in
    // coordinates that also fit the screenshot of the list.
    const wxRect header(4, 0, m_list->GetColumnWidth(0) - 4, RowRect(0).y);
    ClickHeader(0);
    // A fresh configuration sorts descending first, with the down arrow.
    EXPECT_EQ((std::vector<std::wstring>{L"c", L"b", L"a"}), Column(0));
    EXPECT_EQ(1, HeaderImage(0));
    wxImage shot = Shot();
    SaveScreenshot(shot, "rule-list-sorted-descending.png");
    std::pair<int, int> arrow = ArrowWidths(shot, header);
    EXPECT_EQ(4, arrow.first) << "five rows of dots";
    EXPECT_LT(arrow.second, 0) << "the wide row on top";

    ClickHeader(0);
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"b", L"c"}), Column(0));
    EXPECT_EQ(0, HeaderImage(0));
    shot = Shot();
    arrow = ArrowWidths(shot, header);
    EXPECT_EQ(4, arrow.first);
    EXPECT_GT(arrow.second, 0) << "the wide row at the bottom";

    // Another column sorts in its own stored direction; the first loses its arrow.
    ClickHeader(1);
    // Rule a has port 3, b has port 2 and c has port 1, so inputs in descending order put the
    // names in the order a, b, c. The same order as before the click is a coincidence of the data;
    // the arrows below show that the sort column changed.
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"b", L"c"}), Column(0)) << "inputs descending: 3, 2, 1";
    EXPECT_EQ(-1, HeaderImage(0));
    EXPECT_EQ(1, HeaderImage(1));
    EXPECT_EQ(-1, ArrowWidths(Shot(), header).first);

    // Kept between runs.
    Reopen();
    m_list->Reload(true);
    EXPECT_EQ(1, HeaderImage(1));
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"b", L"c"}), Column(0));
    // SortedBy holds the column's index, and 1 is the Inputs column, the last one clicked.
    EXPECT_EQ(1, m_config.ReadLong("/RuleList/Columns/Sort/SortedBy", -1));
    EXPECT_EQ(1, m_config.ReadLong("/RuleList/Columns/Sort/Direction/Name", -1));
}

TEST_F(RuleListFixture, AReloadKeepsTheSelectionAndTheSort)
{
    Add(L"1", L"b", L"tcp://127.0.0.1:2");
    Add(L"2", L"c", L"tcp://127.0.0.1:1");
    Add(L"3", L"a", L"tcp://127.0.0.1:3");
    m_list->Reload(true);
    m_list->SortBy(0, true);   // descending
    // Looked up after the sort, because sorting has moved the rows: b is now in row 1 and a in row
    // 2.
    m_list->SetItemState(RowOf(L"b"), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    m_list->SetItemState(RowOf(L"a"), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);

    // The new name sorts first and pushes the other rows down by one. Had the selection been kept
    // by position, rows 1 and 2 would now stand for c and b instead of b and a.
    Add(L"0", L"d", L"tcp://127.0.0.1:4");
    // One of the selected rules also changes its mark, which must not cost it its selection.
    m_marks[L"3"] = CHANGE_MODIFIED;
    m_list->Reload(true);
    EXPECT_EQ((std::vector<std::wstring>{L"d", L"c", L"b", L"a"}), Column(0));
    std::set<std::wstring> selected;
    m_list->GetSelectedRuleUuids(selected);
    EXPECT_EQ((std::set<std::wstring>{L"1", L"3"}), selected);
    ASSERT_NE(nullptr, m_list->GetSelectedRule());
    EXPECT_EQ(L"b", std::wstring(m_list->GetSelectedRule()->GetName().GetCStr())) << "the first selected row";

    m_list->SelectAll();
    // Emptied so that the count shows only what the next call puts in.
    selected.clear();
    m_list->GetSelectedRuleUuids(selected);
    EXPECT_EQ(4u, selected.size());
}

TEST_F(RuleListFixture, RowBackgroundsAlternateByPositionAndADeletedNameIsGrey)
{
    Add(L"1", L"first rule", L"tcp://127.0.0.1:1");
    Add(L"2", L"second rule", L"tcp://127.0.0.1:2");
    Add(L"3", L"third rule", L"tcp://127.0.0.1:3");
    m_marks[L"2"] = CHANGE_DELETED;
    m_list->Reload(true);
    // Sorting reverses the UUID order, so a colour tied to the rule's place in the map would be
    // told apart from one tied to the mark or the row only by looking at the rows as they stand
    // now.
    m_list->SortBy(0, true);   // descending: third, second, first; the colours follow the positions
    ASSERT_EQ((std::vector<std::wstring>{L"third rule", L"second rule", L"first rule"}), Column(0));
    const wxImage shot = Shot();
    SaveScreenshot(shot, "rule-list.png");
    // The left edge of the State column is the sum of the three widths before it.
    const int stateX = m_list->GetColumnWidth(0) + m_list->GetColumnWidth(1) + m_list->GetColumnWidth(2);
    for (long row = 0; row < 3; ++row) {
        const wxRect rect = RowRect(row);
        // Right of the short state text, inside the row.
        EXPECT_EQ(row % 2 == 0 ? kWhite : kCream,
                  ColourAt(shot, stateX + m_list->GetColumnWidth(3) - 6, rect.y + rect.height / 2))
            << "row " << row;
    }
    // Leaves out 20 pixels on the left, 4 on the right and 2 at the top and bottom, so that the
    // cell's edges do not count as dark text.
    const auto nameCell = [&](long row) {
        const wxRect rect = RowRect(row);
        return wxRect(rect.x + 20, rect.y + 2, m_list->GetColumnWidth(0) - 24, rect.height - 4);
    };
    EXPECT_LT(DarkestIn(shot, nameCell(0)), 100) << "a plain name is dark";
    const int deleted = DarkestIn(shot, nameCell(1));
    EXPECT_GE(deleted, 150) << "the deleted rule's name is light grey";
    // The deleted rule is in row 1, whose cream background (255, 255, 235) already has a lowest
    // channel of 235. A cell with no text drawn would measure exactly that, so the value has to be
    // lower.
    EXPECT_LT(deleted, 235) << "and drawn";
}

TEST_F(RuleListFixture, WidthsWaitForTheFirstReloadWithRows)
{
    m_config.Write("/RuleList/Columns/Width/Name", 123L);
    m_config.Write("/RuleList/Columns/Width/Inputs", 77L);
    m_config.Write("/RuleList/Columns/Width/State", 200L);
    Reopen();
    // Read before the first reload, to show later that the stored 200 had no effect on this
    // column.
    const int defaultState = m_list->GetColumnWidth(3);
    m_list->Reload(true);
    EXPECT_NE(123, m_list->GetColumnWidth(0)) << "no rows: still pending";

    // The long name would need far more than the list's width, but the stored 123 takes
    // precedence. Once that entry is deleted below, the same name pushes the fitted width over the
    // 0.8 bound.
    Add(L"1", std::wstring(300, L'W'), L"tcp://127.0.0.1:1");
    m_list->Reload(true);
    EXPECT_EQ(123, m_list->GetColumnWidth(0));
    EXPECT_EQ(77, m_list->GetColumnWidth(1));
    EXPECT_EQ(defaultState, m_list->GetColumnWidth(3)) << "the State width is never read";
    // Destinations fits its content: short.
    EXPECT_LT(m_list->GetColumnWidth(2), m_list->GetClientSize().GetWidth() / 2);

    // A fitted column of at least 0.8 of the width gets 0.35 of it.
    m_config.DeleteEntry("/RuleList/Columns/Width/Name");
    Reopen();
    m_list->Reload(true);
    // The cast drops the fraction: a client width of 850 gives 297.5 and therefore 297.
    EXPECT_EQ(static_cast<int>(0.35 * m_list->GetClientSize().GetWidth()), m_list->GetColumnWidth(0));

    // Only a dragged column's width is written back.
    wxListEvent drag(wxEVT_LIST_COL_END_DRAG, m_list->GetId());
    // Sends the event that ends a header drag, for column 1 only. Column 2 also gets a new width
    // below, but without an event, so its entry must stay absent.
    drag.SetEventObject(m_list);
    drag.m_col = 1;
    m_list->SetColumnWidth(1, 150);
    m_list->GetEventHandler()->ProcessEvent(drag);
    m_list->SetColumnWidth(2, 160);
    // Destroying the list ends its chance to write settings, so the entries checked next are
    // final; a -1 means that no entry was found.
    Reopen();
    EXPECT_EQ(150, m_config.ReadLong("/RuleList/Columns/Width/Inputs", -1));
    EXPECT_EQ(-1, m_config.ReadLong("/RuleList/Columns/Width/Destinations", -1));
    EXPECT_FALSE(m_config.HasEntry("/RuleList/Columns/Width/Name"));
}

TEST_F(RuleListFixture, ADoubleClickOpensTheEditorExceptOnADeletedRule)
{
    Add(L"1", L"kept", L"tcp://127.0.0.1:1");
    Add(L"2", L"gone", L"tcp://127.0.0.1:2");
    m_marks[L"2"] = CHANGE_DELETED;
    m_list->Reload(true);
    // The deleted rule comes first, while the counter is still 0. DoubleClickRow() runs events for
    // 0.3 seconds, in which an edit command would have arrived.
    DoubleClickRow(RowOf(L"gone"));
    EXPECT_EQ(0, m_edits);
    EXPECT_TRUE(m_list->GetItemState(RowOf(L"gone"), wxLIST_STATE_SELECTED) != 0) << "the click reached the row";
    DoubleClickRow(RowOf(L"kept"));
    EXPECT_TRUE(PumpUntil([&] { return m_edits == 1; }, 2));
}

TEST_F(RuleListFixture, TheContextMenuOffersTheMainFramesCommands)
{
    Add(L"1", L"kept", L"tcp://127.0.0.1:1");
    Add(L"2", L"gone", L"tcp://127.0.0.1:2");
    m_marks[L"2"] = CHANGE_DELETED;
    m_list->Reload(true);
    m_list->SetItemState(RowOf(L"gone"), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    // The caller owns the menu returned, hence the unique_ptr.
    std::unique_ptr<wxMenu> menu(m_list->MakeContextMenu());
    // Expected state with only the deleted rule selected and no connected service: just New and
    // Copy are enabled.
    struct Item
    {
        int id;
        const char* label;
        bool enabled;
    } items[] = {
        {6003, "&New...\tCtrl-N", true},        {6012, "&Edit...\tF4", false},
        {6015, "Cu&t Rule(s)\tCtrl-X", false},  {6013, "&Copy Rule(s)\tCtrl-C", true},
        {6014, "&Pase Rule(s)\tCtrl-V", false}, {6010, "&Enable Rule(s)", false},
        {6011, "&Disable Rule(s)", false},      {6016, "&Apply changes", false},
        {6017, "&Cancel changes", false},       {6018, "&Delete", false},
    };
    EXPECT_EQ(14u, menu->GetMenuItemCount()) << "ten items and four separators";
    for (const Item& item : items) {
        const wxMenuItem* found = menu->FindItem(item.id);
        ASSERT_NE(nullptr, found) << item.id;
        // The label includes the ampersand and the shortcut after the tab, so a changed shortcut
        // or access key fails here as well.
        EXPECT_EQ(item.label, found->GetItemLabel()) << item.id;
        EXPECT_EQ(item.enabled, found->IsEnabled()) << item.id;
    }
    EXPECT_TRUE(menu->FindItem(6012)->GetBitmap().IsOk());
    EXPECT_FALSE(menu->FindItem(6016)->GetBitmap().IsOk());

    // Selecting a row from code does not deselect the others, so the deleted rule is taken out of
    // the selection by hand.
    m_list->SetItemState(RowOf(L"gone"), 0, wxLIST_STATE_SELECTED);
    m_list->SetItemState(RowOf(L"kept"), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    // A menu reflects the selection at the time it was made, so the new selection needs a new
    // menu.
    menu.reset(m_list->MakeContextMenu());
    EXPECT_TRUE(menu->IsEnabled(6012));
    EXPECT_TRUE(menu->IsEnabled(6018));
    EXPECT_FALSE(menu->IsEnabled(6011)) << "not connected";
}

TEST_F(RuleListFixture, AConnectedServiceNamesTheAdaptersAndTheRouterOncePerList)
{
    FakeControlService fake;
    FakeControlService::Answers answers;
    kors__NetworkAdapterInfo eth0;
    eth0.id = eth0.name = "eth0";
    eth0.ipAddress = "10.0.0.5";
    answers.adapters = {eth0};
    answers.upnp.isDeviceExist = true;
    answers.upnp.externalIp = "198.51.100.2";
    fake.SetAnswers(answers);
    ServiceAdapter::Settings settings;
    // A short interval between polls, so that the wait for the connection below ends soon.
    settings.pollInterval = std::chrono::milliseconds(100);
    m_owner.Use(std::unique_ptr<ServiceAdapter>(new ServiceAdapter(nullptr, fake.WideEndpoint(), 0, 0, settings)));
    ASSERT_TRUE(PumpUntil([&] { return m_owner.GetService().IsConnected(); }, 10));

    // The inputs differ in how their address is found: from a named adapter, from the router, or
    // for all adapters at once.
    Add(L"1", L"web server", L"tcp://:81?adapter=eth0");
    Add(L"2", L"open port", L"upnp_tcp://*:8080");
    Add(L"3", L"pasted", L"tcp://:82?adapter=all");
    std::unique_ptr<Korvane::ServiceRule> mapping(new Korvane::ServiceRule(BasicString<wchar_t>(L"4")));
    mapping->SetName(BasicString<wchar_t>(L"router mapping"));
    Korvane::ServiceRule::Service record;
    record.name = L"Upnpc";
    // The external side of the mapping, port 9000, is expected in the Inputs column, and the
    // destination host with port 53 in the Destinations column.
    record.param = L"proto=udp&ext_port=9000&dest_host=192.168.1.5&dest_port=53&is_force=false&is_persistent=true";
    mapping->GetServices().Append(record);
    m_rules[L"4"] = std::move(mapping);
    m_marks[L"1"] = CHANGE_MODIFIED;
    m_marks[L"3"] = CHANGE_ADDED;

    // Reloading twice, with several rules that need the same answers, shows that the adapters and
    // the router status are asked for once and then kept: the fake must have seen one request of
    // each kind.
    m_list->Reload(true);
    m_list->Reload(true);
    EXPECT_EQ((std::vector<std::wstring>{L"> tcp://10.0.0.5:81", L"> tcp://198.51.100.2:8080", L"> tcp://*:82",
                                         L"> udp://198.51.100.2:9000"}),
              Column(1));
    EXPECT_EQ(L"> udp://192.168.1.5:53", Column(2)[3]);
    EXPECT_EQ((std::vector<std::wstring>{L"modified", L"online", L"added", L"online"}), Column(3));
    EXPECT_EQ(1u, fake.Requests("GetNetworkAdapters").size());
    EXPECT_EQ(1u, fake.Requests("GetUpnpStatus").size());
    SaveScreenshot(Shot(), "rule-list-connected.png");

    // This rule is enabled and unmarked, so Disable is offered, while Enable and Apply changes are
    // not.
    m_list->SetItemState(RowOf(L"open port"), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    std::unique_ptr<wxMenu> menu(m_list->MakeContextMenu());
    EXPECT_TRUE(menu->IsEnabled(6011)) << "connected, an enabled rule";
    EXPECT_FALSE(menu->IsEnabled(6010));
    EXPECT_FALSE(menu->IsEnabled(6016)) << "no mark";
    // Replaces the adapter that talks to the fake while the fake still exists: it is a local of
    // this test, whereas the owner belongs to the fixture and lives longer.
    m_owner.Use(std::unique_ptr<ServiceAdapter>(new ServiceAdapter(L"http://127.0.0.1:1")));
}
