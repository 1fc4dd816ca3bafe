/*
 * Drives the tunnel rule dialog through its real controls. Each test builds a rule, hands it to a
 * TunnelRuleDlg, scripts what happens once the dialog is shown, and then calls ShowModal(). The
 * scripts have to be in place before that call, because it returns only after the dialog has
 * closed. Inside a script, Controls finds the lists and buttons, and Select(), Click() and
 * DoubleClick() send the events a user would cause. Afterwards the tests look at the return code,
 * the collected warnings and the rule from GetRule().
 */
#include "TunnelRuleDlg.h"

#include "EditorDialogTest.h"
#include "EndpointDlgTesting.h"
#include "RuleListeners.h"

#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/hyperlink.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <map>
#include <memory>

using namespace KorvaneTest;
using Korvane::RuleEndpoint;

namespace {

const char kRemoving[] = "Endpoints removing";

// The dialog's two lists and their buttons, found by what they show.
struct Controls
{
    // Relies on the input list coming before the destination list among the dialog's descendants.
    // Buttons are told apart by tooltip, so if two had the same one, the later would replace the
    // earlier in the map.
    explicit Controls(wxWindow& dialog)
    {
        const std::vector<wxListBox*> lists = DescendantsOfType<wxListBox>(dialog);
        EXPECT_EQ(lists.size(), 2u);
        // A failed EXPECT does not leave the constructor, so this check keeps the two index
        // accesses within bounds. With another number of lists both pointers stay null.
        if (lists.size() == 2) {
            inputs = lists[0];
            destinations = lists[1];
        }
        for (wxBitmapButton* button : DescendantsOfType<wxBitmapButton>(dialog))
            buttons[button->GetToolTipText().utf8_string()] = button;
        sortByPing = dynamic_cast<wxCheckBox*>(FindLabelled(dialog, "Sort destination list by ping time"));
        EXPECT_NE(sortByPing, nullptr);
    }

    // An unknown tooltip fails the test and gives null. Click() stops on that null, but code that
    // uses the result directly needs a tooltip the dialog really has.
    wxBitmapButton* Button(const std::string& tooltip) const
    {
        const auto found = buttons.find(tooltip);
        EXPECT_NE(found, buttons.end()) << tooltip;
        return found == buttons.end() ? nullptr : found->second;
    }

    wxListBox* inputs = nullptr;
    wxListBox* destinations = nullptr;
    std::map<std::string, wxBitmapButton*> buttons;
    wxCheckBox* sortByPing = nullptr;
};

// These must match the dialog's tooltips letter for letter, spelling included, because Controls
// looks a button up by its whole text.
const char kDestinationUp[] = "Move selected endpoints up.";
const char kDestinationDown[] = "Move selected endpoints down.";
const char kDestinationEdit[] = "Edit selected destintation endpoint.";
const char kDestinationAdd[] = "Add new enpoint into the destination list.";
const char kDestinationRemove[] = "Remove selected enpoints from the destination list.";
const char kInputEdit[] = "Edit selected input endpoint.";
const char kInputAdd[] = "Add new enpoint into the input list.";
const char kInputRemove[] = "Remove selected enpoints from the input list.";

// Selects exactly those entries and tells the dialog, as a click in the list does.
void Select(wxListBox* list, const std::vector<int>& indexes)
{
    list->DeselectAll();
    for (const int index : indexes)
        list->SetSelection(index);
    // Changing a list's selection from code sends no event in wxWidgets, so the one that makes the
    // dialog update its buttons is sent by hand.
    wxCommandEvent event(wxEVT_LISTBOX, list->GetId());
    event.SetEventObject(list);
    // The event carries a single index, so selecting {1, 3} sends 3 and an empty selection sends
    // -1. The full selection has to be read from the list itself.
    event.SetInt(indexes.empty() ? -1 : indexes.back());
    list->ProcessWindowEvent(event);
}

// A missing button is a fatal failure, but it leaves only this helper; the calling test goes on
// with its next line.
void Click(wxWindow* button)
{
    ASSERT_NE(button, nullptr);
    ClickButton(*button->GetParent(), button->GetId());
}

// Sends the event alone and leaves the selection as it is, so a test calls Select() first. That
// also makes it possible to double-click while two entries are selected.
void DoubleClick(wxListBox* list, int index)
{
    wxCommandEvent event(wxEVT_LISTBOX_DCLICK, list->GetId());
    event.SetEventObject(list);
    event.SetInt(index);
    list->ProcessWindowEvent(event);
}

std::vector<std::string> Entries(const wxListBox* list)
{
    std::vector<std::string> entries;
    for (unsigned int index = 0; index < list->GetCount(); ++index)
        entries.push_back(list->GetString(index).utf8_string());
    return entries;
}

// The indexes are sorted so that comparisons do not depend on the order in which the list reports
// them.
std::vector<int> Selected(const wxListBox* list)
{
    wxArrayInt selections;
    list->GetSelections(selections);
    std::vector<int> selected(selections.begin(), selections.end());
    std::sort(selected.begin(), selected.end());
    return selected;
}

// Which of Edit, Remove, Up and Down (in that order) are enabled; "-" for disabled.
std::string DestinationButtons(const Controls& controls)
{
    std::string states;
    // These are the tooltips of a normal rule, so this helper suits normal rules only: the buttons
    // of an FTP rule have other texts, and Button() would return null.
    for (const char* tooltip : {kDestinationEdit, kDestinationRemove, kDestinationUp, kDestinationDown})
        states += controls.Button(tooltip)->IsEnabled() ? "E" : "-";
    return states;
}

std::string Order(const Korvane::Collection<RuleEndpoint>& endpoints)
{
    std::string letters;
    for (uint32_t index = 0; index < endpoints.GetSize(); ++index)
        letters += wxString(endpoints[index].GetCombinedResourceIdentifier().GetCStr()).utf8_string().substr(7);
    return letters;
}

// An input and five pipe destinations named by letters.
Korvane::TunnelRule FiveDestinations()
{
    Korvane::TunnelRule rule;
    rule.SetName(L"five");
    rule.GetInputs().Append(RuleEndpoint(L"tcp://*:8080?adapter=loopback", true));
    for (const wchar_t* letter : {L"A", L"B", L"C", L"D", L"E"})
        rule.GetDestinations().Append(RuleEndpoint((std::wstring(L"pipe://") + letter).c_str(), false));
    return rule;
}

// Records the style of every message box before the script answers it.
class MessageBoxStyles : public wxModalDialogHook
{
public:
    // The hook is active for the lifetime of the object, so a test creates it before showing its
    // dialog. wxWidgets calls the hook registered last first, which lets this one see a box before
    // hooks registered earlier can answer it.
    MessageBoxStyles() { Register(); }
    ~MessageBoxStyles() override { Unregister(); }

    std::vector<long> styles;

protected:
    // Returning wxID_NONE lets the dialog go on as usual; another value would be taken as its
    // result without showing it. Dialogs that are not message boxes, such as the rule dialog
    // itself, are not recorded.
    int Enter(wxDialog* dialog) override
    {
        if (const auto* box = dynamic_cast<wxMessageDialogBase*>(dialog))
            styles.push_back(box->GetMessageDialogStyle());
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};

} // namespace

class TunnelRuleDlgTest : public EditorDialogTest
{
};

TEST_F(TunnelRuleDlgTest, DestinationsMoveAsRunsAndStaySelected)
{
    Korvane::TunnelRule rule = FiveDestinations();
    // The script never touches the limit, so finding 3 in the saved rule shows that the dialog
    // carries over settings the test does not edit.
    rule.SetAcceptedConnectionsLimit(3);
    TunnelRuleDlg dialog(environment, nullptr, rule);
    script.Drive("Edit tunnel rule", [&](wxDialog& shown) {
        Controls controls(shown);
        EXPECT_EQ(Entries(controls.inputs), std::vector<std::string>{"> tcp://127.0.0.1:8080"});
        EXPECT_EQ(DestinationButtons(controls), "----") << "nothing selected yet";
        EXPECT_TRUE(controls.Button(kDestinationAdd)->IsEnabled());
        EXPECT_TRUE(controls.Button(kInputAdd)->IsEnabled());

        Select(controls.destinations, {2, 3});
        // Edit needs exactly one selected entry and is disabled for two, while Remove and both
        // moves accept several.
        EXPECT_EQ(DestinationButtons(controls), "-EEE");
        Click(controls.Button(kDestinationUp));
        EXPECT_EQ(Entries(controls.destinations),
                  (std::vector<std::string>{"pipe://A", "pipe://C", "pipe://D", "pipe://B", "pipe://E"}));
        EXPECT_EQ(Selected(controls.destinations), (std::vector<int>{1, 2}));
        // From A C D B E the first move gives A B C D E and the second A B E C D, so the pair C, D
        // ends at places 3 and 4. No new Select() is needed in between, because the selection
        // travels with the entries.
        Click(controls.Button(kDestinationDown));
        Click(controls.Button(kDestinationDown));
        EXPECT_EQ(Selected(controls.destinations), (std::vector<int>{3, 4}));
        EXPECT_EQ(Order(rule.GetDestinations()), "ABCDE") << "the caller's rule is not touched";

        // A selected entry at the end in the direction of the move: nothing moves.
        Click(controls.Button(kDestinationDown));
        EXPECT_EQ(Selected(controls.destinations), (std::vector<int>{3, 4}));
        // Entry 0 is already at the top, so entry 3 stays as well although it has room above it;
        // the selection moves as a whole or not at all.
        Select(controls.destinations, {0, 3});
        Click(controls.Button(kDestinationUp));
        EXPECT_EQ(Entries(controls.destinations),
                  (std::vector<std::string>{"pipe://A", "pipe://B", "pipe://E", "pipe://C", "pipe://D"}));
        EXPECT_EQ(Selected(controls.destinations), (std::vector<int>{0, 3}));

        // Every entry selected: no move is possible.
        Select(controls.destinations, {0, 1, 2, 3, 4});
        EXPECT_EQ(DestinationButtons(controls), "-E--");
        Select(controls.destinations, {1});
        EXPECT_EQ(DestinationButtons(controls), "EEEE");
        ClickButton(shown, wxID_OK);
    });
    ASSERT_EQ(dialog.ShowModal(), wxID_OK);
    // GetRule() gives a reference to a more general type. Casting to a reference throws if the
    // object is not a tunnel rule, so a wrong type fails the test here.
    const auto& saved = dynamic_cast<const Korvane::TunnelRule&>(dialog.GetRule());
    EXPECT_EQ(Order(saved.GetDestinations()), "ABECD");
    // Endpoint E went from place 4 to place 2. Its unchanged UUID shows that the endpoint itself
    // moved, not just the text in the list.
    EXPECT_EQ(saved.GetDestinations()[2].GetUuid(), rule.GetDestinations()[4].GetUuid());
    EXPECT_EQ(saved.GetAcceptedConnectionsLimit(), 3u);
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(TunnelRuleDlgTest, RemovalAsksFirstAndRemovesOnlyOnYes)
{
    MessageBoxStyles boxes;
    const Korvane::TunnelRule rule = FiveDestinations();
    TunnelRuleDlg dialog(environment, nullptr, rule);
    script.Drive("Edit tunnel rule", [&](wxDialog& shown) {
        Controls controls(shown);
        // Two entries with a gap between them: B and D must go while C stays, so removing the
        // first must not shift the place used for the second.
        Select(controls.destinations, {1, 3});
        Click(controls.Button(kDestinationRemove));
        Click(controls.Button(kDestinationRemove));
        EXPECT_EQ(Entries(controls.destinations).size(), 5u) << "No and Cancel change nothing";
        EXPECT_EQ(DestinationButtons(controls), "-EEE");
        Click(controls.Button(kDestinationRemove));
        EXPECT_EQ(Entries(controls.destinations),
                  (std::vector<std::string>{"pipe://A", "pipe://C", "pipe://E"}));
        // The buttons follow what is left selected: nothing.
        EXPECT_EQ(DestinationButtons(controls), "----");

        Select(controls.inputs, {0});
        EXPECT_TRUE(controls.Button(kInputEdit)->IsEnabled());
        Click(controls.Button(kInputRemove));
        EXPECT_TRUE(controls.inputs->IsEmpty());
        EXPECT_FALSE(controls.Button(kInputEdit)->IsEnabled());
        EXPECT_FALSE(controls.Button(kInputRemove)->IsEnabled());
        EXPECT_TRUE(controls.Button(kInputAdd)->IsEnabled());
        ClickButton(shown, wxID_OK);
        // OK must be refused here, since the only input was just removed; the matching warning is
        // checked after the dialog has closed.
        EXPECT_TRUE(shown.IsModal()) << "no input left";
        ClickButton(shown, wxID_CANCEL);
    });
    // The answers follow the order of the questions: No and Cancel for the first two clicks on the
    // destination button, Yes for the third, and Yes for the input.
    script.Answer(kRemoving, wxID_NO);
    script.Answer(kRemoving, wxID_CANCEL);
    script.Answer(kRemoving, wxID_YES);
    script.Answer(kRemoving, wxID_YES);
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    const std::string question = std::string(kRemoving) + ": Do you realy want to remove selected ";
    // The question names the list concerned, so three ask about destinations and one about inputs.
    // The warning about the empty input list is not among them; it is collected by Warnings().
    EXPECT_EQ(script.Seen(), (std::vector<std::string>{"Edit tunnel rule", question + "destination endpoints?",
                                                       question + "destination endpoints?",
                                                       question + "destination endpoints?",
                                                       question + "input endpoints?"}));
    ASSERT_EQ(boxes.styles.size(), 4u);
    for (const long style : boxes.styles) {
        // These flags are several bits together, so the masked value is compared with the full
        // set. A plain truth test would pass with just one of the buttons present.
        EXPECT_EQ(style & (wxYES_NO | wxCANCEL), wxYES_NO | wxCANCEL);
        EXPECT_TRUE(style & wxNO_DEFAULT);
        EXPECT_TRUE(style & wxICON_QUESTION);
    }
    EXPECT_EQ(Warnings(), std::vector<std::string>{"Please, provide one or more input endpoints."});
    // The dialog worked on its own copy.
    EXPECT_EQ(Order(rule.GetDestinations()), "ABCDE");
}

TEST_F(TunnelRuleDlgTest, EmptyListsKeepTheDialogOpenWithTheirMessage)
{
    Korvane::TunnelRule rule;
    // With an input present and no destination, only the destination check can fail. The new rule
    // further down has neither list filled.
    rule.GetInputs().Append(RuleEndpoint(L"pipe://in", true));
    TunnelRuleDlg dialog(environment, nullptr, rule);
    script.Drive("Edit tunnel rule", [&](wxDialog& shown) {
        ClickButton(shown, wxID_OK);
        EXPECT_TRUE(shown.IsModal());
        ClickButton(shown, wxID_CANCEL);
    });
    TunnelRuleDlg created(environment, nullptr, false);
    script.Drive("New tunnel rule", [&](wxDialog& shown) {
        ClickButton(shown, wxID_OK);
        EXPECT_TRUE(shown.IsModal());
        ClickButton(shown, wxID_CANCEL);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(created.ShowModal(), wxID_CANCEL);
    // The new rule lacks both inputs and destinations but gives one warning, about inputs: that
    // check comes first and the dialog stops at the first empty list.
    EXPECT_EQ(Warnings(), (std::vector<std::string>{"Please, provide one or more destination endpoints.",
                                                   "Please, provide one or more input endpoints."}));
}

TEST_F(TunnelRuleDlgTest, TheSortOptionAddsAndRemovesThePingSorter)
{
    Korvane::TunnelRule rule = FiveDestinations();
    // The sorter stands on both sides of another filter, so clearing the option has to remove both
    // copies and leave Other/Filter alone.
    rule.GetFilters().Append(Editors::kPingSorterFilter);
    rule.GetFilters().Append(L"Other/Filter");
    rule.GetFilters().Append(Editors::kPingSorterFilter);
    TunnelRuleDlg dialog(environment, nullptr, rule);
    script.Drive("Edit tunnel rule", [&](wxDialog& shown) {
        Controls controls(shown);
        EXPECT_TRUE(controls.sortByPing->GetValue());
        EXPECT_EQ(controls.sortByPing->GetToolTipText(),
                  "Periodically ping endpoints from the destination list and move items with the less round trip "
                  "time to the top.");
        // SetValue() sends no checkbox event, so the result depends on the dialog reading the box
        // when OK is pressed.
        controls.sortByPing->SetValue(false);
        ClickButton(shown, wxID_OK);
    });
    ASSERT_EQ(dialog.ShowModal(), wxID_OK);
    const auto& saved = dynamic_cast<const Korvane::TunnelRule&>(dialog.GetRule());
    ASSERT_EQ(saved.GetFilters().GetSize(), 1u);
    EXPECT_STREQ(saved.GetFilters()[0].GetCStr(), L"Other/Filter");

    // This dialog starts from the rule saved by the first one, which holds Other/Filter alone. The
    // reference points to the first dialog's result, so that dialog has to stay alive until here.
    TunnelRuleDlg again(environment, nullptr, saved);
    script.Drive("Edit tunnel rule", [&](wxDialog& shown) {
        Controls controls(shown);
        EXPECT_FALSE(controls.sortByPing->GetValue());
        controls.sortByPing->SetValue(true);
        ClickButton(shown, wxID_OK);
    });
    ASSERT_EQ(again.ShowModal(), wxID_OK);
    const auto& sorted = dynamic_cast<const Korvane::TunnelRule&>(again.GetRule());
    // Two filters means the sorter was added once, next to the one that was already there.
    EXPECT_EQ(sorted.GetFilters().GetSize(), 2u);
    EXPECT_TRUE(HasDestinationsPingSorter(sorted));
}

TEST_F(TunnelRuleDlgTest, AnInputOnAnInactiveAdapterSavesAfterOneWarning)
{
    environment.service.adapters = TypicalAdapters();
    Korvane::TunnelRule rule;
    // Two inputs share the inactive adapter, so a single warning shows that it is given once for
    // the dialog and not for each endpoint.
    rule.GetInputs().Append(RuleEndpoint(L"tcp://*:80?adapter=wlan0", true));
    rule.GetInputs().Append(RuleEndpoint(L"udp://*:81?adapter=wlan0", true));
    rule.GetDestinations().Append(RuleEndpoint(L"tcp://127.0.0.1:81", false));
    const std::string warning =
        "Some endpoints using inactive network adapter (IP address not assigned). If adapter still be inactive at "
        "rule enabling - error will occur for this endpoint.";
    TunnelRuleDlg dialog(environment, nullptr, rule);
    script.Drive("Edit tunnel rule", [&](wxDialog& shown) {
        Controls controls(shown);
        // The adapter without an address has none to show.
        EXPECT_EQ(Entries(controls.inputs),
                  (std::vector<std::string>{"> tcp://<unknown>:80", "> udp://<unknown>:81"}));
        // Without a change OK would end with wxID_CANCEL, so the name is edited to make the rule
        // count as changed. ChangeValue() sends no text event, so the dialog has to pick the new
        // name up from the field.
        dynamic_cast<wxTextCtrl*>(shown.FindWindow(RuleDlg::ID_RULE_NAME))->ChangeValue("renamed");
        ClickButton(shown, wxID_OK);
    });
    ASSERT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_STREQ(dialog.GetRule().GetName().GetCStr(), L"renamed");
    EXPECT_EQ(Warnings(), std::vector<std::string>{warning});

    // Cancel and the close box check the same, once.
    TunnelRuleDlg cancelled(environment, nullptr, rule);
    script.Drive("Edit tunnel rule", [&](wxDialog& shown) { ClickButton(shown, wxID_CANCEL); });
    EXPECT_EQ(cancelled.ShowModal(), wxID_CANCEL);
    TunnelRuleDlg closed(environment, nullptr, rule);
    script.Drive("Edit tunnel rule", [&](wxDialog& shown) { shown.Close(); });
    EXPECT_EQ(closed.ShowModal(), wxID_CANCEL);
    // Warnings() adds up over the whole test: one from OK, one from Cancel and one from the close
    // box.
    EXPECT_EQ(Warnings(), (std::vector<std::string>{warning, warning, warning}));
    // The check makes do without asking the service for a refreshed adapter list.
    EXPECT_EQ(environment.service.refreshedAdapterRequests, 0);
}

TEST_F(TunnelRuleDlgTest, EntriesShowBothSidesAndTheRouterIsAskedOnce)
{
    environment.service.routerFound = true;
    environment.service.externalAddress = L"203.0.113.7";
    Korvane::TunnelRule rule;
    // Both inputs need the router's external address to be shown, yet the counter checked at the
    // end must be 1, so the answer for the first has to serve the second too.
    rule.GetInputs().Append(RuleEndpoint(L"upnp_tcp://*:8080", true));
    rule.GetInputs().Append(RuleEndpoint(L"upnp_udp://*:5353", true));
    rule.GetInputs().Append(RuleEndpoint(L"pipe://in", L"tcp://127.0.0.1:81", Korvane::Endpoint::ACCEPTOR_READER));
    rule.GetDestinations().Append(
        RuleEndpoint(L"serial://%2Fdev%2FttyS0?baudrate=9600", L"bogus://x", Korvane::Endpoint::ACCEPTOR_NONE));
    TunnelRuleDlg dialog(environment, nullptr, rule);
    script.Drive("Edit tunnel rule", [&](wxDialog& shown) {
        Controls controls(shown);
        EXPECT_EQ(Entries(controls.inputs),
                  (std::vector<std::string>{"> tcp://203.0.113.7:8080", "> udp://203.0.113.7:5353",
                                            "pipe://in (tcp://127.0.0.1:81)"}));
        // The second identifier leads here and the first follows in parentheses, while the input
        // above shows its two the other way round. The serial parameters are left out, %2F is
        // shown as a slash, and an unknown scheme appears as it was given.
        EXPECT_EQ(Entries(controls.destinations), std::vector<std::string>{"bogus://x (serial:///dev/ttyS0)"});
        EXPECT_GE(controls.inputs->GetSize().GetWidth(), 300);
        EXPECT_GE(controls.destinations->GetSize().GetWidth(), 300);
        EXPECT_TRUE(controls.inputs->HasFlag(wxLB_EXTENDED));
        ClickButton(shown, wxID_OK);
    });
    // Pressing OK on an unchanged rule ends like Cancel, so the caller can tell that there is
    // nothing to save.
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL) << "nothing changed";
    EXPECT_EQ(environment.service.upnpRequests, 1);
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(TunnelRuleDlgTest, EachVariantHasItsTitleHelpAndTexts)
{
    Korvane::TunnelRule ftp;
    ftp.GetInputs().Append(RuleEndpoint(L"tcp://*:2121?adapter=all", true));
    ftp.GetInputs().Append(RuleEndpoint(L"tcp://*:2122?adapter=loopback", true));
    ftp.GetDestinations().Append(RuleEndpoint(L"tcp://127.0.0.1:21", false));
    ftp.GetDestinations().Append(RuleEndpoint(L"tcp://ftp.example:21", false));
    // Marks the endpoints that are in the rule at this moment, so it has to come after they are
    // appended.
    SetFtpTunnel(ftp, true);
    const Korvane::TunnelRule normal = FiveDestinations();
    struct Row
    {
        // Held by pointer because a wxWidgets window cannot be copied into the table. A dialog
        // made with a flag is for a new rule, of the FTP kind if true; one made with a rule takes
        // its kind from that rule.
        std::unique_ptr<TunnelRuleDlg> dialog;
        const char* title;
        const char* destinationBox;
        const char* help;
        const char* screenshot;
    } rows[] = {
        {std::make_unique<TunnelRuleDlg>(environment, nullptr, false), "New tunnel rule", "Destination list",
         "dialogs/rule-advanced", nullptr},
        {std::make_unique<TunnelRuleDlg>(environment, nullptr, normal), "Edit tunnel rule", "Destination list",
         "dialogs/rule-advanced", "TunnelRuleDlg-normal"},
        {std::make_unique<TunnelRuleDlg>(environment, nullptr, true), "New rule for FTP tunnel", "FTP server list",
         "dialogs/ftp-tunnel-rule", nullptr},
        {std::make_unique<TunnelRuleDlg>(environment, nullptr, ftp), "Edit FTP tunnel rule", "FTP server list",
         "dialogs/ftp-tunnel-rule", "TunnelRuleDlg-ftp"},
    };
    for (Row& row : rows) {
        // The label of the destination box tells the FTP rows from the normal ones, and the
        // expected tooltips, note and link all follow from it.
        const bool isFtp = std::string(row.destinationBox) == "FTP server list";
        script.Drive(row.title, [&](wxDialog& shown) {
            EXPECT_NE(FindLabelled(shown, "Input list"), nullptr);
            EXPECT_NE(FindLabelled(shown, row.destinationBox), nullptr) << row.title;
            Controls controls(shown);
            const std::string tooltip =
                std::string("Korvane will listen to all network endpoints from the input list and redirect all "
                            "incoming connections to the first available ") +
                (isFtp ? "FTP server from the FTP server list." : "endpoint from the destination list.");
            EXPECT_EQ(controls.inputs->GetToolTipText(), tooltip) << row.title;
            EXPECT_EQ(controls.destinations->GetToolTipText(), tooltip) << row.title;
            for (const char* text : {kInputEdit, kInputAdd, kInputRemove})
                EXPECT_NE(controls.Button(text), nullptr) << row.title;
            for (const char* text : isFtp ? std::vector<const char*>{"Move selected FTP servers up.",
                                                                     "Move selected FTP servers down.",
                                                                     "Edit selected FTP server.",
                                                                     "Add new FTP server into the list.",
                                                                     "Remove selected FTP servers from the list."}
                                          : std::vector<const char*>{kDestinationUp, kDestinationDown,
                                                                     kDestinationEdit, kDestinationAdd,
                                                                     kDestinationRemove})
                EXPECT_NE(controls.Button(text), nullptr) << row.title << ": " << text;
            wxWindow* note = FindLabelled(shown, "This is the FTP tunnel rule.");
            // The note must be present in the FTP rows and absent in the others, so both cases are
            // checked in one comparison.
            EXPECT_EQ(note != nullptr, isFtp) << row.title;
            const std::vector<wxHyperlinkCtrl*> links = DescendantsOfType<wxHyperlinkCtrl>(shown);
            ASSERT_EQ(links.size(), isFtp ? 1u : 0u) << row.title;
            if (isFtp) {
                EXPECT_EQ(links[0]->GetLabel(), "About FTP tunneling.");
                // The event is sent straight to the link, and the page the dialog then asks for
                // ends up in environment.pages, which is compared after the loop.
                wxHyperlinkEvent click(links[0], links[0]->GetId(), links[0]->GetURL());
                links[0]->ProcessWindowEvent(click);
            }
            // Only the rows with an existing rule have a screenshot name. Their rules have at
            // least two destinations, so index 1 exists; the dialogs for new rules start with
            // empty lists.
            if (row.screenshot != nullptr) {
                Select(controls.destinations, {1});
                SaveDialogScreenshot(shown, row.screenshot);
            }
            // Help leaves the dialog open, so Cancel is still needed to end it. The topic is the
            // latest one when the row is checked below.
            ClickButton(shown, wxID_HELP);
            ClickButton(shown, wxID_CANCEL);
        });
        EXPECT_EQ(row.dialog->ShowModal(), wxID_CANCEL) << row.title;
        EXPECT_EQ(row.dialog->GetTitle(), row.title);
        EXPECT_EQ(environment.helpTopics.back(), row.help) << row.title;
    }
    // Two of the four rows are FTP rules, and each of them opens the page once.
    EXPECT_EQ(environment.pages, (std::vector<std::string>{"https://korvane.example/product/ftp-tunneling?about",
                                                          "https://korvane.example/product/ftp-tunneling?about"}));
}

TEST_F(TunnelRuleDlgTest, AnUnchangedFtpRuleKeepsItsListeners)
{
    Korvane::TunnelRule ftp;
    ftp.GetInputs().Append(RuleEndpoint(L"tcp://*:2121?adapter=all", true));
    ftp.GetDestinations().Append(RuleEndpoint(L"tcp://127.0.0.1:21", false));
    SetFtpTunnel(ftp, true);
    TunnelRuleDlg dialog(environment, nullptr, ftp);
    script.Drive("Edit FTP tunnel rule", [&](wxDialog& shown) { ClickButton(shown, wxID_OK); });
    // If OK put the FTP listeners on again in a way that altered the rule, it would count as
    // changed and the result would be wxID_OK.
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_TRUE(IsFtpTunnel(dynamic_cast<const Korvane::TunnelRule&>(dialog.GetRule())));
}

TEST_F(TunnelRuleDlgTest, ANewFtpRuleGetsItsEndpointsFromTheEndpointDialog)
{
    environment.service.adapters = TypicalAdapters();
    TunnelRuleDlg dialog(environment, nullptr, true);
    script.Drive("New rule for FTP tunnel", [&](wxDialog& shown) {
        Controls controls(shown);
        // The endpoint dialog opens inside this click and is handled by its own script below. The
        // click returns only after that dialog has closed, so the lists can be compared right
        // after the three clicks.
        Click(controls.Button(kInputAdd));
        Click(controls.Button("Add new FTP server into the list."));
        // A cancelled endpoint dialog adds nothing.
        Click(controls.Button("Add new FTP server into the list."));
        EXPECT_EQ(Entries(controls.inputs), std::vector<std::string>{"> tcp://127.0.0.1:2121"});
        EXPECT_EQ(Entries(controls.destinations), std::vector<std::string>{"tcp://127.0.0.1:21"});
        ClickButton(shown, wxID_OK);
    });
    script.Drive("Tunnel input endpoint setup", [&](wxDialog& shown) {
        EndpointChannel channel(shown, true);
        Choose(channel.Adapter(), "127.0.0.1: Loopback");
        channel.Port()->ChangeValue("2121");
        ClickButton(shown, wxID_OK);
    });
    script.Drive("FTP server setup", [&](wxDialog& shown) {
        EndpointChannel channel(shown, true);
        // The port is filled in beforehand for an FTP server, so the script enters only the host
        // and the entry still ends in :21.
        EXPECT_EQ(channel.Port()->GetValue(), "21");
        channel.Host()->ChangeValue("127.0.0.1");
        ClickButton(shown, wxID_OK);
    });
    // Two scripts have the same title and serve the two clicks in turn: the first adds a server,
    // this one cancels.
    script.Drive("FTP server setup", [&](wxDialog& shown) { ClickButton(shown, wxID_CANCEL); });
    ASSERT_EQ(dialog.ShowModal(), wxID_OK);
    const auto& rule = dynamic_cast<const Korvane::TunnelRule&>(dialog.GetRule());
    ASSERT_EQ(rule.GetInputs().GetSize(), 1u);
    ASSERT_EQ(rule.GetDestinations().GetSize(), 1u);
    // The rule stores the star and the adapter's name, although the list shows the address
    // 127.0.0.1.
    EXPECT_STREQ(rule.GetInputs()[0].GetCombinedResourceIdentifier().GetCStr(), L"tcp://*:2121?adapter=loopback");
    // No script set a listener, so these come from the rule dialog: passive on the input, active
    // on the destination.
    EXPECT_TRUE(HasListenerWithPrefix(rule.GetInputs()[0].GetPreListeners(), Editors::kFtpPassiveListener));
    EXPECT_TRUE(HasListenerWithPrefix(rule.GetDestinations()[0].GetPreListeners(), Editors::kFtpActiveListener));
}

TEST_F(TunnelRuleDlgTest, EditingAnFtpRuleMarksTheNewDestinationToo)
{
    Korvane::TunnelRule ftp;
    ftp.GetInputs().Append(RuleEndpoint(L"tcp://*:2121?adapter=all", true));
    ftp.GetDestinations().Append(RuleEndpoint(L"tcp://127.0.0.1:21", false));
    SetFtpTunnel(ftp, true);
    TunnelRuleDlg dialog(environment, nullptr, ftp);
    script.Drive("Edit FTP tunnel rule", [&](wxDialog& shown) {
        // Controls holds only pointers to windows the dialog owns, so a temporary is enough for
        // one click.
        Click(Controls(shown).Button("Add new FTP server into the list."));
        ClickButton(shown, wxID_OK);
    });
    script.Drive("FTP server setup", [&](wxDialog& shown) {
        EndpointChannel channel(shown, true);
        channel.Host()->ChangeValue("127.0.0.2");
        channel.Port()->ChangeValue("2021");
        ClickButton(shown, wxID_OK);
    });
    ASSERT_EQ(dialog.ShowModal(), wxID_OK);
    const auto& rule = dynamic_cast<const Korvane::TunnelRule&>(dialog.GetRule());
    ASSERT_EQ(rule.GetDestinations().GetSize(), 2u);
    // Destination 0 was marked before the dialog opened, but destination 1 was added in it and
    // must have been marked on saving.
    for (uint32_t index = 0; index < 2; ++index)
        EXPECT_TRUE(HasListenerWithPrefix(rule.GetDestinations()[index].GetPreListeners(), Editors::kFtpActiveListener))
            << index;
}

TEST_F(TunnelRuleDlgTest, EditOpensTheEndpointOnlyWithOneEntrySelected)
{
    const Korvane::TunnelRule rule = FiveDestinations();
    TunnelRuleDlg dialog(environment, nullptr, rule);
    script.Drive("Edit tunnel rule", [&](wxDialog& shown) {
        Controls controls(shown);
        // Two selected: neither the button nor a double click opens anything.
        Select(controls.destinations, {1, 2});
        EXPECT_FALSE(controls.Button(kDestinationEdit)->IsEnabled());
        // The endpoint scripts below are meant for the later steps only, so a dialog opened here
        // would use one up and upset the rest of the test.
        DoubleClick(controls.destinations, 2);
        // One selected: a double click edits it; a cancelled endpoint dialog changes nothing.
        Select(controls.destinations, {2});
        DoubleClick(controls.destinations, 2);
        // Entry 2 has to stay selected after the rename, since Edit works with exactly one
        // selected entry. This second dialog is cancelled, so the new name remains.
        Click(controls.Button(kDestinationEdit));
        EXPECT_EQ(Entries(controls.destinations),
                  (std::vector<std::string>{"pipe://A", "pipe://B", "pipe://renamed", "pipe://D", "pipe://E"}));
        Select(controls.inputs, {0});
        Click(controls.Button(kInputEdit));
        EXPECT_EQ(Entries(controls.inputs), std::vector<std::string>{"> tcp://127.0.0.1:8080"});
        ClickButton(shown, wxID_OK);
    });
    script.Drive("Tunnel output new endpoint setup", [&](wxDialog& shown) {
        EndpointChannel channel(shown, true);
        // Shows that the double-clicked entry was opened, the third one, with its name given
        // without the scheme.
        EXPECT_EQ(channel.PipeName()->GetValue(), "C");
        channel.PipeName()->ChangeValue("renamed");
        ClickButton(shown, wxID_OK);
    });
    script.Drive("Tunnel output new endpoint setup", [&](wxDialog& shown) { ClickButton(shown, wxID_CANCEL); });
    script.Drive("Tunnel input endpoint setup", [&](wxDialog& shown) { ClickButton(shown, wxID_CANCEL); });
    ASSERT_EQ(dialog.ShowModal(), wxID_OK);
    const auto& saved = dynamic_cast<const Korvane::TunnelRule&>(dialog.GetRule());
    EXPECT_EQ(Order(saved.GetDestinations()), "ABrenamedDE");
    // Editing changes the endpoint's address but keeps its UUID, so it remains the same endpoint
    // to code that refers to it by that identifier.
    EXPECT_EQ(saved.GetDestinations()[2].GetUuid(), rule.GetDestinations()[2].GetUuid());
}
