/*
 * Checks the main frame from outside: its menus, tools and status line as they stand with no
 * service connected, the text shown for a tool under the pointer, and the addresses that commands
 * hand to the browser. The tests that need a window build a ShownFrame, which writes loopback
 * addresses into its configuration before the frame is made and waits until the frame is on
 * screen. Commands go straight to the frame's event handler, while the hover test moves the real
 * pointer. The about box is checked through its data alone, without a frame.
 */
#include "Commands.h"
#include "Config.h"
#include "MainFrame.h"
#include "Theme.h"
#include "WebPages.h"

#include "BrowserCapture.h"
#include "FrameTesting.h"
#include "GuiTesting.h"
#include "TempFolder.h"
#include "WxLogCapture.h"

#include <wx/app.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <set>

using namespace KorvaneShell;
using namespace KorvaneTest;

namespace {

// A shown frame on a configuration of its own whose web addresses stay on loopback.
class ShownFrame
{
public:
    ShownFrame() : m_config("")
    {
        // The site and the blog get different loopback hosts, so a command that opened the wrong
        // one of the two would show in the captured address.
        m_config.Write(WebKeys::kSite, "http://127.0.0.1:9");
        m_config.Write(WebKeys::kBlog, "http://127.0.0.2:9");
        m_frame = new MainFrame(m_config, m_theme, std::make_unique<FakeEditors>(), m_updateCheck.Starter());
        m_frame->Show();
        PumpUntil([&] { return m_frame->IsShownOnScreen(); });
    }
    ~ShownFrame()
    {
        // Destroy only schedules a top-level window for deletion, so the loop has to run until the
        // window list is empty. This happens in the destructor's body, while the configuration and
        // theme given to the frame still exist. The wait ends after two seconds at the latest.
        m_frame->Destroy();
        PumpUntil([] { return wxTopLevelWindows.empty(); }, 2);
    }
    MainFrame& operator*() { return *m_frame; }
    MainFrame* operator->() { return m_frame; }
    Config& GetConfig() { return m_config; }

private:
    // The unreachable service's errors, not shown in a dialog that nobody answers.
    WxLogCapture m_log;
    const ServiceRegistryFile m_registry;
    Config m_config;
    const Theme m_theme;
    UpdateCheckCounter m_updateCheck;
    // A plain pointer, as the toolkit deletes the window after Destroy. It comes last because the
    // constructor needs the members above it to be ready.
    MainFrame* m_frame;
};

// ProcessEvent runs the handler before it returns. The event does not pass through the menu, so
// whether the item is enabled there plays no part.
void RunCommand(MainFrame& frame, int id)
{
    wxCommandEvent command(wxEVT_MENU, id);
    frame.GetEventHandler()->ProcessEvent(command);
}

} // namespace

TEST(MainFrameTest, MenusToolsAndStatusLineAtStartUp)
{
    ShownFrame frame;
    wxMenuBar* menus = frame->GetMenuBar();
    ASSERT_NE(nullptr, menus);
    // Fatal on a mismatch, because the loop below reads five labels by index.
    ASSERT_EQ(5u, menus->GetMenuCount());
    const char* const titles[] = {"&File", "&Edit", "&View", "&Service", "&Help"};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(titles[i], menus->GetMenuLabel(i));

    // The labels users know, their misspellings included.
    const struct
    {
        int id;
        const char* label;
    } labels[] = {
        {6003, "&Rule...\tCtrl-N"},           {6014, "&Pase Rule(s)\tCtrl-V"},
        {6022, "Sort Rules by &Destintation"}, {6019, "Delete &All Rules\tCtrl+Shift+DEL"},
        {6025, "S&top Korvane\tCtrl+F10"},     {6024, "&Start Korvane\tF10"},
        {wxID_EXIT, "E&xit"},                  {wxID_SELECTALL, "&Select All\tCtrl-A"},
        {wxID_ABOUT, "&About..."},             {wxID_HELP_CONTENTS, "&Help Topics"},
    };
    for (const auto& row : labels) {
        // FindItem gives null for an id that no menu holds, so the assertion comes before the item
        // is used.
        const wxMenuItem* item = menus->FindItem(row.id);
        ASSERT_NE(nullptr, item) << row.id;
        EXPECT_EQ(row.label, item->GetItemLabel()) << row.id;
        // The toolkit's standard ids come with help texts of their own, which the frame never shows.
        EXPECT_TRUE(item->GetHelp().empty() || row.id < 6000) << row.id;
    }
    EXPECT_TRUE(menus->FindItem(6014)->GetBitmap().IsOk()) << "PasteIcon.png from the theme";

    // Both states are tested: 6020 is in the set and must be enabled, 6014 is not and must be
    // disabled. An id added to the range or enabled at start-up has to be entered here too.
    const std::set<int> enabledMenus = {wxID_EXIT, wxID_SELECTALL, 6020, 6021, 6022, 6023,
                                        wxID_HELP_CONTENTS, 6000, 6001, 6002, wxID_ABOUT};
    for (int id = 6000; id <= 6029; ++id)
        EXPECT_EQ(enabledMenus.count(id) == 1, menus->IsEnabled(id)) << id;
    // The toolkit's standard ids lie below 6000, out of reach of the loop above.
    for (const int id : {wxID_EXIT, wxID_SELECTALL, wxID_HELP_CONTENTS, wxID_ABOUT})
        EXPECT_TRUE(menus->IsEnabled(id)) << id;

    wxToolBar* tools = frame->GetToolBar();
    ASSERT_NE(nullptr, tools);
    EXPECT_EQ(0, tools->GetId());
    EXPECT_EQ("toolbar", tools->GetName());
    const int toolIds[] = {6003, 6012, 6015, 6013, 6014, 6018, 6010, 6011, 6026, 6024, 6025, wxID_HELP_CONTENTS, 6001};
    // The toolkit counts separators as tools, so thirteen commands and five separators give 18.
    EXPECT_EQ(13 + 5, tools->GetToolsCount()) << "with five separators";
    // The comparison yields the expected state: true for the help topics and 6001, false for the
    // other eleven tools.
    for (const int id : toolIds)
        EXPECT_EQ(id == wxID_HELP_CONTENTS || id == 6001, tools->GetToolEnabled(id)) << id;
    EXPECT_EQ("Pase Rule(s)", tools->GetToolShortHelp(6014));
    EXPECT_EQ("Show/Hide Log", tools->GetToolShortHelp(6026));
    EXPECT_TRUE(tools->GetToolLongHelp(6014).empty());

    wxStatusBar* status = frame->GetStatusBar();
    ASSERT_NE(nullptr, status);
    EXPECT_EQ("status_line", status->GetName());
    // Fatal on a mismatch, since the checks below read fields up to index 3.
    ASSERT_EQ(4, status->GetFieldsCount());
    EXPECT_EQ("", status->GetStatusText(0));
    EXPECT_EQ("", status->GetStatusText(1));
    EXPECT_EQ("control center status: disconnected", status->GetStatusText(2));
    EXPECT_EQ("service status: unknown", status->GetStatusText(3));
    // Each fixed field holds its longest text, and never less than its least width.
    const int least[] = {0, 60, 200, 140};
    const char* const longest[] = {"", "", "control center status: disconnected", "service status: unknown"};
    // Starts at 1 because field 0 is not a fixed one; its entries in both arrays only keep the
    // indexes in step. Field 2, for example, must have a set width of at least 200, and its
    // rectangle on screen must be at least as wide as the disconnected text in the current font.
    for (int field = 1; field < 4; ++field) {
        EXPECT_GE(status->GetStatusWidth(field), least[field]) << field;
        wxRect rect;
        ASSERT_TRUE(status->GetFieldRect(field, rect));
        EXPECT_GE(rect.width, status->GetTextExtent(longest[field]).x) << field;
    }

    SaveScreenshot(ScreenshotOfWindow(*frame), "main-frame-disconnected.png");
}

TEST(MainFrameTest, TheToolUnderThePointerNamesItselfInTheFirstField)
{
    ShownFrame frame;
    wxToolBar* tools = frame->GetToolBar();
    wxStatusBar* status = frame->GetStatusBar();
    // GTK does not tell where a tool lies: the pointer goes along the bar until it meets one by its text.
    wxUIActionSimulator input;
    const int y = tools->GetClientSize().y / 2;
    bool named = false;
    // Steps of six pixels along the middle of the bar, with up to 0.05 seconds at each for the
    // text to appear. The sweep stops at the first match, which leaves the pointer on the tool.
    for (int x = 2; x < tools->GetClientSize().x && !named; x += 6) {
        input.MouseMove(tools->ClientToScreen(wxPoint(x, y)));
        named = PumpUntil([&] { return status->GetStatusText(0) == "Help Topics"; }, 0.05);
    }
    ASSERT_TRUE(named);
    // Leaving the bar must clear the field again. The target is a point just inside the lower
    // right corner of the status bar, away from the tools.
    input.MouseMove(frame->GetStatusBar()->GetScreenRect().GetBottomRight() - wxPoint(30, 5));
    EXPECT_TRUE(PumpUntil([&] { return status->GetStatusText(0).empty(); }));
}

TEST(MainFrameTest, HelpAndWebPagesGoToTheBrowserWithTheirExactAddresses)
{
    const BrowserCapture browser;
    ShownFrame frame;
    // One at a time: the browsers run as processes of their own, in any order.
    const struct
    {
        int id;
        const char* run;
    } pages[] = {
        {wxID_HELP_CONTENTS, "1|http://127.0.0.1:9/knowledge-base/program-help/?about|"},
        {6000, "1|http://127.0.0.1:9/?about|"},
        {6002, "1|http://127.0.0.2:9/?about|"},
        {6001, "1|http://127.0.0.1:9/issue/submit?about|"},
    };
    size_t runs = 0;
    for (const auto& page : pages) {
        RunCommand(*frame, page.id);
        // The expected count grows by one with each command, so the previous browser has already
        // reported and the last line belongs to the command just sent.
        const std::vector<std::string> lines = browser.WaitForRuns(++runs);
        ASSERT_EQ(runs, lines.size()) << page.id;
        EXPECT_EQ(page.run, lines.back()) << page.id;
    }
}

TEST(MainFrameTest, TheAboutBoxNamesTheProductVersionAndSite)
{
    WebAddresses web;
    web.site = "http://127.0.0.1:9";
    const wxAboutDialogInfo info = MakeAboutInfo(web, MakeProgramIcon(Theme()));
    EXPECT_EQ("Korvane", info.GetName());
    EXPECT_EQ("2.4.1.1133", info.GetVersion());
    EXPECT_EQ("See License topic in help for details.", info.GetDescription());
    EXPECT_EQ(kRightsNotice, info.GetCopyright());
    // The link carries the query, while the text shown for it is the bare site address.
    EXPECT_EQ("http://127.0.0.1:9/?about", info.GetWebSiteURL());
    EXPECT_EQ("http://127.0.0.1:9", info.GetWebSiteDescription());
    EXPECT_TRUE(info.GetIcon().IsOk());
}
