/*
 * Drives the service log viewer, first over a fake source of numbered records and at the end over
 * a real service. The fixture hands the source to the viewer but keeps a raw pointer, through
 * which a test changes the log and reads what was asked of it. After a change the test calls
 * OnLogSizeChanged itself. Menu commands and choices are sent as events, and the dialogs they open
 * are answered by expectations registered around the call. Each test deletes its viewer, because
 * the parent frame merely counts the requests to close.
 */
#include "Config.h"
#include "ServiceAdapter.h"
#include "LogDlg.h"

#include "DialogExpectations.h"
#include "FakeLogSource.h"
#include "GuiTesting.h"
#include "ServiceInstance.h"
#include "TempFolder.h"
#include "WxLogCapture.h"

#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sys/stat.h>

using namespace KorvaneShell;
using namespace KorvaneTest;

namespace {

// The service window's stand-in: counts the closing events and destroys the viewer on the first.
class ViewerParent : public wxFrame
{
public:
    ViewerParent() : wxFrame(nullptr, wxID_ANY, "service window", wxPoint(0, 0), wxSize(300, 200))
    {
        // The handler only counts. The viewer stays alive after its closing event until the test
        // deletes it.
        Bind(KORVANE_LOG_DLG_EVENT, [this](LogDlg::Event&) { ++closings; });
    }
    int closings = 0;
};

// The viewer owns the source once Open has run, so m_source may be used only until that viewer is
// deleted. A second Open in the same test needs a new source first.
class LogDlgTest : public ::testing::Test
{
protected:
    LogDlgTest() : m_config(std::string()), m_parent(new ViewerParent())
    {
        m_parent->Show();
        m_source->size = 6;
        // The levels repeat every six records: index 2 gives 4, a warning, and index 8 gives 4
        // again. Indexes 3 and 4 give 5 and 7, which are both listed as errors, and index 5 gives
        // 9, which has no name in the list.
        m_source->levelOf = [](uint64_t index) {
            static const unsigned levels[] = {1, 3, 4, 5, 7, 9};
            return levels[index % 6];
        };
    }
    ~LogDlgTest() override { m_parent->Destroy(); }

    // A shown viewer over the fake source, which it owns.
    LogDlg* Open()
    {
        LogDlg* viewer = new LogDlg(m_parent, std::unique_ptr<LogSource>(m_source), m_config);
        viewer->Show();
        EXPECT_TRUE(PumpUntil([viewer] { return viewer->IsShownOnScreen(); }));
        return viewer;
    }

    // Joins the level and message columns. The time in column 1 is left out because the fake gives
    // every record the same one.
    std::vector<std::string> Rows(LogDlg& viewer)
    {
        std::vector<std::string> rows;
        wxListCtrl& list = viewer.GetList();
        for (long item = 0; item < list.GetItemCount(); ++item)
            rows.push_back(list.GetItemText(item, 0).utf8_string() + "|" + list.GetItemText(item, 2).utf8_string());
        return rows;
    }

    // The first member, so the handler is in place before the parent window is made and is removed
    // after the other members are gone.
    ToolkitAssertionsFail m_assertions;
    Config m_config;
    ViewerParent* m_parent;
    FakeLogSource* m_source = new FakeLogSource();
    std::vector<ShownMessage> m_shown;
};

} // namespace

TEST_F(LogDlgTest, ListsTheNewestRecordsStyledByLevel)
{
    // Set before the viewer opens. At this level the debugging record is listed too, which makes
    // six rows; at the fake's default level there are five.
    m_source->level = LOG_LEVEL_DEBUG;
    LogDlg* viewer = Open();
    EXPECT_EQ("Korvane service log", viewer->GetTitle());
    // The viewer asks for up to 100 records even though the log holds only six.
    EXPECT_EQ(std::vector<uint32_t>{100}, m_source->asked);
    EXPECT_EQ((std::vector<std::string>{"Debugging|message 0", "Information|message 1", "Warning|message 2",
                                        "Error|message 3", "Error|message 4", "|message 5"}),
              Rows(*viewer));
    wxListCtrl& list = viewer->GetList();
    EXPECT_EQ("listCtrl", list.GetName());
    EXPECT_EQ("20.01.2002 23:59:59", list.GetItemText(0, 1));
    // The item data keeps the record's numeric level, which is also there for level 9, whose name
    // is empty.
    EXPECT_EQ(4, list.GetItemData(2));
    EXPECT_EQ(wxColour(255, 255, 153), list.GetItemBackgroundColour(2));
    EXPECT_EQ(wxColour(255, 120, 0), list.GetItemTextColour(2));
    EXPECT_EQ(wxColour(204, 0, 0), list.GetItemTextColour(3));
    EXPECT_EQ(wxFONTWEIGHT_BOLD, list.GetItemFont(3).GetWeight());
    EXPECT_EQ(wxColour(150, 150, 150), list.GetItemTextColour(0));
    EXPECT_EQ(9, list.GetItemData(5));

    const wxImage shot = ScreenshotOfWindow(*viewer);
    ASSERT_TRUE(shot.IsOk());
    SaveScreenshot(shot, "service-log.png");

    // Growth appends below the kept rows: the selection on the first row survives it.
    list.SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    // From 6 to 9 records, the viewer must ask for just the 3 new ones and not fetch the first 100
    // again.
    m_source->size = 9;
    viewer->OnLogSizeChanged();
    EXPECT_EQ((std::vector<uint32_t>{100, 3}), m_source->asked);
    EXPECT_EQ(9, list.GetItemCount());
    EXPECT_EQ(wxLIST_STATE_SELECTED, list.GetItemState(0, wxLIST_STATE_SELECTED));
    delete viewer;
}

TEST_F(LogDlgTest, OnlyErrorsHidesWarningsAndDebuggingAsksFirst)
{
    LogDlg* viewer = Open();
    wxChoice* choice = wxDynamicCast(viewer->FindWindow(6003), wxChoice);
    ASSERT_NE(nullptr, choice);
    EXPECT_EQ("full", choice->GetStringSelection());
    // Six records less the debugging one, which the default level hides.
    EXPECT_EQ(5, viewer->GetList().GetItemCount());

    choice->SetStringSelection("only errors");
    // SetStringSelection changes the control without sending an event, so the event a user's
    // choice would cause is built by hand.
    wxCommandEvent chosen(wxEVT_CHOICE, 6003);
    chosen.SetString("only errors");
    choice->GetEventHandler()->ProcessEvent(chosen);
    EXPECT_EQ(std::vector<kors__LogLevel>{LOG_LEVEL_ERROR}, m_source->sent);
    // Levels 1, 3 and 4 drop out while 5, 7 and 9 stay, so the record without a level name is
    // still listed.
    EXPECT_EQ((std::vector<std::string>{"Error|message 3", "Error|message 4", "|message 5"}), Rows(*viewer));

    bool wasAskedFirst = false;
    // The fake calls this before it takes the new level. Exactly one recorded message at that
    // moment proves that the box was shown before the level was sent.
    m_source->onSend = [this, &wasAskedFirst] { wasAskedFirst = m_shown.size() == 1; };
    chosen.SetString("debugging");
    wxTEST_DIALOG(choice->GetEventHandler()->ProcessEvent(chosen), ExpectMessage(m_shown));
    ASSERT_EQ(1u, m_shown.size());
    EXPECT_EQ("Message", m_shown[0].caption);
    EXPECT_EQ("Debugging information can increase the use of system resources. Use it if you really need this "
              "information. The logging level will be set to \"full\" at the next system startup.",
              m_shown[0].text);
    EXPECT_TRUE(wasAskedFirst);
    EXPECT_EQ(LOG_LEVEL_DEBUG, m_source->sent.back());
    EXPECT_EQ(6, viewer->GetList().GetItemCount());
    delete viewer;
}

TEST_F(LogDlgTest, CopiesAndSavesRowsAsUtf8LinesEndingInLf)
{
    m_source->size = 0;
    LogDlg* viewer = Open();
    {
        std::unique_ptr<wxMenu> menu = viewer->MakeMenu(true, true);
        ASSERT_EQ(4u, menu->GetMenuItemCount());
        EXPECT_FALSE(menu->IsEnabled(5999)) << "Copy Selected";
        EXPECT_FALSE(menu->IsEnabled(6001)) << "Save Selected";
        EXPECT_TRUE(menu->IsEnabled(6002)) << "Save All";
    }
    // Copy All on an empty list puts an empty text on the clipboard.
    ASSERT_TRUE(wxTheClipboard->Open());
    // A known text goes in first, so the empty text read back below must come from the command and
    // not from a clipboard that was empty anyway.
    wxTheClipboard->SetData(new wxTextDataObject("before"));
    wxTheClipboard->Close();
    wxCommandEvent copyAll(wxEVT_MENU, 6000);
    viewer->GetEventHandler()->ProcessEvent(copyAll);
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTextDataObject copied;
    EXPECT_TRUE(wxTheClipboard->GetData(copied));
    wxTheClipboard->Close();
    EXPECT_EQ("", copied.GetText());

    m_source->size = 3;
    m_source->levelOf = [](uint64_t index) { return index == 1 ? 4u : 3u; };
    viewer->OnLogSizeChanged();
    viewer->GetList().SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EXPECT_TRUE(viewer->MakeMenu(false, true)->IsEnabled(6001));

    TempFolder temp;
    const std::string all = temp.Child("all.log");
    // With this mask a file created with 0666 ends up as 0666 & ~027 = 0640, the mode checked
    // below. The mask belongs to the whole process, so it is put back right after the save.
    const mode_t mask = ::umask(027);
    wxCommandEvent saveAll(wxEVT_MENU, 6002);
    wxTEST_DIALOG(viewer->GetEventHandler()->ProcessEvent(saveAll), ExpectFile(all));
    ::umask(mask);
    // The level is right-aligned in 13 columns: two blanks before the 11 letters of "Information",
    // six before the 7 of "Warning".
    EXPECT_EQ("20.01.2002 23:59:59  Information: message 0\n"
              "20.01.2002 23:59:59      Warning: message 1\n"
              "20.01.2002 23:59:59  Information: message 2\n",
              ReadFile(all));
    struct stat status;
    ASSERT_EQ(0, ::stat(all.c_str(), &status));
    EXPECT_EQ(0640u, status.st_mode & 07777);

    const std::string selected = temp.Child("selected.log");
    wxCommandEvent saveSelected(wxEVT_MENU, 6001);
    wxTEST_DIALOG(viewer->GetEventHandler()->ProcessEvent(saveSelected), ExpectFile(selected));
    EXPECT_EQ("20.01.2002 23:59:59      Warning: message 1\n", ReadFile(selected));

    // A file that cannot be made: the old one stays, the GUI log says so.
    ASSERT_EQ(0, ::mkdir((all + ".part").c_str(), 0700));
    // The directory just made occupies the name of the target plus ".part", which makes the save
    // fail. Capturing starts only now, so the single line expected belongs to this save.
    WxLogCapture log;
    wxTEST_DIALOG(viewer->GetEventHandler()->ProcessEvent(saveSelected), ExpectFile(all));
    ASSERT_EQ(1u, log.Lines().size());
    EXPECT_EQ(wxLOG_Error, log.Lines()[0].level);
    const std::string expected = "Could not create file \"" + all + "\".";
    // Compares only the end of the logged line, which may carry a prefix. The std::min keeps the
    // start offset from wrapping below zero when the line is shorter than the expected text.
    EXPECT_EQ(expected, log.Lines()[0].text.substr(log.Lines()[0].text.size() - std::min(expected.size(), log.Lines()[0].text.size())));
    const std::string kept = ReadFile(all);
    // A save that went through would have left the one selected row; three line ends show the
    // earlier content.
    EXPECT_EQ(3, std::count(kept.begin(), kept.end(), '\n'));
    delete viewer;
}

namespace {

// Records the title and the texts of the fields of a dialog, then answers OK.
class ExpectDetails : public wxExpectModalBase<wxDialog, ExpectDetails>
{
public:
    explicit ExpectDetails(std::vector<std::string>& seen) : m_seen(&seen) {}

protected:
    int OnInvoked(wxDialog* dialog) const override
    {
        m_seen->push_back(dialog->GetTitle().utf8_string());
        // The fields are recorded in the order of the dialog's children, so the caller's expected
        // list depends on it: title, time, message.
        for (wxWindow* child : dialog->GetChildren())
            if (wxTextCtrl* field = wxDynamicCast(child, wxTextCtrl)) {
                m_seen->push_back(field->GetValue().utf8_string());
                EXPECT_FALSE(field->IsEditable());
                if (field->IsMultiLine()) {
                    EXPECT_GE(field->GetSize().x, 350);
                    EXPECT_GE(field->GetSize().y, 150);
                    EXPECT_EQ(wxColour(255, 255, 153), field->GetBackgroundColour());
                }
            }
        return wxID_OK;
    }

private:
    std::vector<std::string>* m_seen;
};

} // namespace

TEST_F(LogDlgTest, ActivatingARowShowsTheRecordInFull)
{
    LogDlg* viewer = Open();
    wxListCtrl& list = viewer->GetList();
    // Message 2 is the warning; with nothing selected nothing opens.
    wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, list.GetId());
    activated.SetEventObject(&list);
    // No expectation is registered for this call, since no dialog may open while nothing is
    // selected.
    list.GetEventHandler()->ProcessEvent(activated);
    // Row 1 holds message 2 because the debugging record, message 0, is hidden at the default
    // level.
    list.SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    std::vector<std::string> seen;
    wxTEST_DIALOG(list.GetEventHandler()->ProcessEvent(activated), ExpectDetails(seen));
    EXPECT_EQ((std::vector<std::string>{"Warning", "20.01.2002 23:59:59", "message 2"}), seen);
    delete viewer;
}

TEST_F(LogDlgTest, EscapeF2AndTheCloseBoxAskTheParentToDestroyIt)
{
    LogDlg* viewer = Open();
    wxUIActionSimulator keys;
    const int keyCodes[] = {WXK_ESCAPE, WXK_F2};
    for (const int key : keyCodes) {
        // Counting from the value before each key ties one closing event to one key. With the
        // close box afterwards the total is 3.
        const int before = m_parent->closings;
        viewer->Raise();
        viewer->GetList().SetFocus();
        keys.Char(key);
        EXPECT_TRUE(PumpUntil([&] { return m_parent->closings == before + 1; })) << key;
        EXPECT_TRUE(viewer->IsShown()) << "closed itself on " << key;
    }
    viewer->Close();
    EXPECT_TRUE(PumpUntil([&] { return m_parent->closings == 3; }));
    EXPECT_TRUE(viewer->IsShown());
    delete viewer;
}

TEST_F(LogDlgTest, TheNextViewerTakesTheGeometry)
{
    LogDlg* viewer = Open();
    EXPECT_EQ(wxSize(650, 400), viewer->GetSize());
    viewer->SetSize(60, 70, 700, 420);
    // The window manager may apply a new size later, so the layout is read only after the size has
    // arrived.
    PumpUntil([viewer] { return viewer->GetSize() == wxSize(700, 420); });
    // The list fills what the buttons leave.
    const wxRect list = viewer->GetList().GetRect();
    EXPECT_EQ(10, list.x);
    // A margin of 10 pixels on either side takes 20 from the client width.
    EXPECT_EQ(viewer->GetClientSize().x - 20, list.width);
    // The size is read from the config only after the viewer has been deleted.
    delete viewer;
    EXPECT_EQ(700, m_config.ReadLong(LogKeys::kWidth, 0));
    EXPECT_EQ(420, m_config.ReadLong(LogKeys::kHeight, 0));

    // The first source went with its viewer, so the next one needs its own.
    m_source = new FakeLogSource();
    LogDlg* next = Open();
    EXPECT_EQ(wxSize(700, 420), next->GetSize());
    delete next;
}

TEST(LogDlgServiceTest, FollowsTheLogOfARealService)
{
    ToolkitAssertionsFail assertions;
    ServiceInstance service;
    ServiceAdapter::Settings settings;
    settings.pollInterval = std::chrono::milliseconds(100);
    // The endpoint is widened character by character below, which is enough for plain ASCII.
    const std::string endpoint = service.Endpoint();
    ServiceAdapter adapter(nullptr, std::wstring(endpoint.begin(), endpoint.end()), 0, 0, settings);
    ASSERT_TRUE(PumpUntil([&] { return adapter.IsConnected() && adapter.GetLogSize() > 0; }, 20))
        << service.Output();
    Config config{std::string()};
    ViewerParent* parent = new ViewerParent();
    parent->Show();
    LogDlg* viewer = new LogDlg(parent, std::unique_ptr<LogSource>(new AdapterLogSource(adapter)), config);
    viewer->Show();
    wxListCtrl& list = viewer->GetList();
    ASSERT_GT(list.GetItemCount(), 0);
    EXPECT_LE(list.GetItemCount(), 100);
    const long shown = list.GetItemCount();

    // Stopping and starting the engine adds records: appended at the next change, the rows kept.
    list.SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    // Taken before the engine is stopped, so the wait below ends only when new records have been
    // seen.
    const uint64_t before = adapter.GetLogSize();
    ASSERT_TRUE(adapter.Stop());
    ASSERT_TRUE(adapter.Start());
    ASSERT_TRUE(PumpUntil([&] { return adapter.GetLogSize() > before; }, 20));
    viewer->OnLogSizeChanged();
    EXPECT_GT(list.GetItemCount(), shown);
    EXPECT_EQ(wxLIST_STATE_SELECTED, list.GetItemState(0, wxLIST_STATE_SELECTED));

    // Debugging asks first; then the service reports the debug level.
    std::vector<ShownMessage> shownMessages;
    wxCommandEvent chosen(wxEVT_CHOICE, 6003);
    chosen.SetString("debugging");
    wxTEST_DIALOG(viewer->GetEventHandler()->ProcessEvent(chosen), ExpectMessage(shownMessages));
    EXPECT_EQ(1u, shownMessages.size());
    EXPECT_EQ(LOG_LEVEL_DEBUG, adapter.GetLogLevel());
    // The viewer's source refers to the adapter, a local object, so the viewer goes first.
    delete viewer;
    parent->Destroy();
}
