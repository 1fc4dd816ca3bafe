/*
 * Runs the proxy cascade dialog modally and checks its list, its buttons and the cascade it hands
 * back. A test builds the dialog from host names, queues a handler with script.Drive and then
 * calls ShowModal, during which the handler works the open window. The handler must therefore be
 * queued before ShowModal and has to end by closing the dialog. The helpers read the list box and
 * send the events that a user's mouse would cause, and what the dialog keeps is read after
 * ShowModal returns.
 */
#include "ProxyCascadeDlg.h"

#include "EditorDialogTest.h"
#include "GuiTesting.h"

#include <wx/bmpbuttn.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

using namespace KorvaneTest;

namespace {

// The hosts share port 3128 and have no authorization, so L"first" is listed as "first:3128".
Editors::ProxyCascade Cascade(std::initializer_list<const wchar_t*> hosts)
{
    Editors::ProxyCascade cascade;
    for (const wchar_t* host : hosts)
        cascade.push_back(Editors::ProxyInfo{host, L"3128", false, L"", L""});
    return cascade;
}

std::vector<std::string> Entries(const wxListBox& list)
{
    std::vector<std::string> entries;
    for (unsigned int index = 0; index < list.GetCount(); ++index)
        entries.push_back(list.GetString(index).utf8_string());
    return entries;
}

std::vector<int> Selected(const wxListBox& list)
{
    wxArrayInt selections;
    list.GetSelections(selections);
    return std::vector<int>(selections.begin(), selections.end());
}

// Takes the first list box found and dereferences it, so the dialog must contain one and its
// controls must already be built.
wxListBox& ListOf(wxWindow& dialog)
{
    return *DescendantsOfType<wxListBox>(dialog).front();
}

// The user's selection: programmatic selection sends no event, the user's does.
void Select(wxListBox& list, const std::vector<int>& entries)
{
    // Clearing first makes the given entries the whole selection. The list allows several selected
    // entries, so those of an earlier call would otherwise stay selected.
    list.DeselectAll();
    for (const int entry : entries)
        list.SetSelection(entry);
    // The event goes out once, after the whole selection is in place, so a handler sees the final
    // state and not a half-made one.
    wxCommandEvent event(wxEVT_LISTBOX, list.GetId());
    event.SetEventObject(&list);
    list.ProcessWindowEvent(event);
}

// Bitmap buttons are told apart by their tooltips. If none matches, the failure is recorded and
// the dialog itself is returned, which keeps the reference valid and lets the test run on.
wxWindow& ButtonWithTip(wxWindow& dialog, const wxString& tip)
{
    for (wxBitmapButton* button : DescendantsOfType<wxBitmapButton>(dialog)) {
        if (button->GetToolTipText() == tip)
            return *button;
    }
    ADD_FAILURE() << "no button " << tip;
    return dialog;
}

void ClickTip(wxWindow& dialog, const wxString& tip)
{
    ClickButton(dialog, ButtonWithTip(dialog, tip).GetId());
}

// Enabled state of up, down, edit, add, remove.
std::string ButtonStates(wxWindow& dialog)
{
    // One digit per button, in the order of the tips: "11011" means that only edit is disabled.
    std::string states;
    for (const char* tip :
         {"Move selected up.", "Move selected down.", "Edit selected.", "Add new.", "Remove selected."})
        states += ButtonWithTip(dialog, tip).IsEnabled() ? '1' : '0';
    return states;
}

class ProxyCascadeDlgTest : public EditorDialogTest
{
};

} // namespace

TEST_F(ProxyCascadeDlgTest, ButtonsFollowTheSelection)
{
    ProxyCascadeDlg dialog(environment, nullptr, Cascade({L"first", L"second", L"third"}));
    script.Drive("Cascade HTTP tunnel settings", [&](wxDialog& shown) {
        wxListBox& list = ListOf(shown);
        EXPECT_TRUE(list.HasFlag(wxLB_EXTENDED));
        EXPECT_EQ(Entries(list), (std::vector<std::string>{"first:3128", "second:3128", "third:3128"}));
        EXPECT_NE(FindLabelled(shown, "HTTP proxy server list"), nullptr);
        EXPECT_EQ(ButtonStates(shown), "00010");
        Select(list, {1});
        EXPECT_EQ(ButtonStates(shown), "11111");
        // Edit needs a single entry, so two selected ones turn it off. Both moves stay enabled
        // because the unselected entry 1 leaves room: entry 2 can go up past it and entry 0 down
        // past it.
        Select(list, {0, 2});
        EXPECT_EQ(ButtonStates(shown), "11011");
        SaveDialogScreenshot(shown, "ProxyCascadeDlg-two-selected");
        Select(list, {0, 1, 2});
        EXPECT_EQ(ButtonStates(shown), "00011") << "nothing to move past";
        ClickButton(shown, wxID_HELP);
        ClickButton(shown, wxID_CANCEL);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(environment.helpTopics, std::vector<std::string>{"dialogs/proxy-cascade"});
}

TEST_F(ProxyCascadeDlgTest, MovesKeepTheSelectionAndStopAtTheEnds)
{
    ProxyCascadeDlg dialog(environment, nullptr, Cascade({L"1", L"2", L"3", L"4"}));
    script.Drive("Cascade HTTP tunnel settings", [&](wxDialog& shown) {
        wxListBox& list = ListOf(shown);
        // The two entries move as a block: 1 2 3 4 with 2 and 3 selected becomes 1 4 2 3, and the
        // selected indexes go from 1, 2 to 2, 3.
        Select(list, {1, 2});
        ClickTip(shown, "Move selected down.");
        EXPECT_EQ(Entries(list), (std::vector<std::string>{"1:3128", "4:3128", "2:3128", "3:3128"}));
        EXPECT_EQ(Selected(list), (std::vector<int>{2, 3}));
        // The block already touches the end, so neither entry may move, not even past the other.
        ClickTip(shown, "Move selected down.");
        EXPECT_EQ(Entries(list), (std::vector<std::string>{"1:3128", "4:3128", "2:3128", "3:3128"})) << "last selected";
        // Two steps up give 1 2 3 4 and then 2 3 1 4. Nothing is reselected in between, so this
        // works only if the selection travels with the entries.
        ClickTip(shown, "Move selected up.");
        ClickTip(shown, "Move selected up.");
        EXPECT_EQ(Entries(list), (std::vector<std::string>{"2:3128", "3:3128", "1:3128", "4:3128"}));
        EXPECT_EQ(Selected(list), (std::vector<int>{0, 1}));
        ClickButton(shown, wxID_OK);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    // The order is read from the returned cascade and not from the list box, which shows that the
    // moves reached the data as well as the display.
    std::vector<std::wstring> hosts;
    for (const Editors::ProxyInfo& proxy : dialog.GetProxies())
        hosts.push_back(proxy.host);
    EXPECT_EQ(hosts, (std::vector<std::wstring>{L"2", L"3", L"1", L"4"}));
}

TEST_F(ProxyCascadeDlgTest, RemovingEverythingLeavesOkRefused)
{
    ProxyCascadeDlg dialog(environment, nullptr, Cascade({L"a", L"b", L"c"}));
    script.Drive("Cascade HTTP tunnel settings", [&](wxDialog& shown) {
        wxListBox& list = ListOf(shown);
        // The two entries are not adjacent: once "a" is gone, "c" sits at index 1 instead of 2,
        // and the removal has to allow for that shift to leave just "b".
        Select(list, {0, 2});
        ClickTip(shown, "Remove selected.");
        EXPECT_EQ(Entries(list), std::vector<std::string>{"b:3128"});
        Select(list, {0});
        ClickTip(shown, "Remove selected.");
        EXPECT_TRUE(Entries(list).empty());
        // OK on an empty cascade warns and leaves the dialog modal, so the handler has to cancel
        // to let ShowModal return.
        ClickButton(shown, wxID_OK);
        EXPECT_TRUE(shown.IsModal());
        ClickButton(shown, wxID_CANCEL);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(Warnings(), std::vector<std::string>{"Please provide one or more proxy server addresses."});
}

TEST_F(ProxyCascadeDlgTest, AddEditAndDoubleClickThroughTheProxyDialog)
{
    ProxyCascadeDlg dialog(environment, nullptr, Cascade({L"a"}));
    script.Drive("Cascade HTTP tunnel settings", [&](wxDialog& shown) {
        wxListBox& list = ListOf(shown);
        // The click opens the proxy dialog, whose own handler is queued further down. The click
        // returns after that dialog has closed, so the list can be checked at once.
        ClickTip(shown, "Add new.");
        EXPECT_EQ(Entries(list), (std::vector<std::string>{"a:3128", "added:8080"}));
        Select(list, {0});
        ClickTip(shown, "Edit selected.");
        EXPECT_EQ(Entries(list), (std::vector<std::string>{"edited:3128", "added:8080"}));
        Select(list, {1});
        // The double click is sent by hand and carries the entry index. Only the host is retyped,
        // so "added:8080" becomes "clicked:8080".
        wxCommandEvent doubleClick(wxEVT_LISTBOX_DCLICK, list.GetId());
        doubleClick.SetEventObject(&list);
        doubleClick.SetInt(1);
        list.ProcessWindowEvent(doubleClick);
        EXPECT_EQ(Entries(list), (std::vector<std::string>{"edited:3128", "clicked:8080"}));
        ClickButton(shown, wxID_OK);
    });
    // The inner lambda copies the host pointer, which stays valid because the callers pass string
    // literals.
    const auto typeHost = [](const char* host) {
        return [host](wxDialog& proxy) {
            EXPECT_EQ(FindLabelled(proxy, "Create proxy cascade"), nullptr);
            DescendantsOfType<wxTextCtrl>(proxy).front()->ChangeValue(host);
            ClickButton(proxy, wxID_OK);
        };
    };
    // Queued in the order in which the proxy dialogs will open: add, edit, double click. They have
    // to be in place before ShowModal starts the outer handler.
    script.Drive("Proxy server settings", typeHost("added"));
    script.Drive("Proxy server settings", typeHost("edited"));
    script.Drive("Proxy server settings", typeHost("clicked"));
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(dialog.GetProxies().size(), 2u);
}
