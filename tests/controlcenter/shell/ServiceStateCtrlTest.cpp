/*
 * Checks a panel that turns a numeric service state and a description into an HTML page built from
 * a template. The fixture writes a template into a temporary theme folder, puts the panel in a
 * real frame and hands it a recorder for the actions. A test that needs its own markup rewrites
 * the template and calls SetState, which rebuilds the page; it then reads the page text, the
 * static text children or the recorded actions. The template has to be on disk before SetState,
 * since the page is built in that call. The last test works without the fixture, on a
 * default-constructed theme.
 */
#include "ServiceStateCtrl.h"
#include "Theme.h"

#include "GuiTesting.h"
#include "RecordingStateActions.h"
#include "TempFolder.h"

#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace KorvaneShell;
using namespace KorvaneTest;

namespace {

// Clicks come from the toolkit; the test hands them in directly.
class ClickablePanel : public ServiceStateCtrl
{
public:
    using ServiceStateCtrl::ServiceStateCtrl;
    // Reaches the handler without a mouse event: the link info carries only the target.
    void Click(const wxString& target) { OnLinkClicked(wxHtmlLinkInfo(target)); }
};

// The blocks probe the matching rule. Names compare with case, an empty name matches no state, not
// even one whose own name is empty, and a block without a name shows in each state. With code 2,
// named started, running-block and every-state-block remain and wrong-case-block is left out.
const char kTestTemplate[] =
    "<html><body>"
    "<STATE NAME=\"started\">running-block</STATE>"
    "<STATE NAME=\"unknown\">unknown-block</STATE>"
    "<STATE NAME=\"Started\">wrong-case-block</STATE>"
    "<STATE NAME=\"\">empty-name-block</STATE>"
    "<STATE>every-state-block</STATE>"
    "</body></html>";

class ServiceStateFixture : public ::testing::Test
{
protected:
    // The template is written first, so that the panel finds it from its construction on.
    void SetUp() override
    {
        WriteTemplate(kTestTemplate);
        m_frame = new wxFrame(nullptr, wxID_ANY, "State", wxPoint(0, 0), wxSize(700, 120));
        m_panel = new ClickablePanel(m_frame, m_theme, m_actions, wxID_ANY, wxPoint(10, 10), wxSize(660, 40));
        m_frame->Show();
        ASSERT_TRUE(PumpUntil([&] { return m_panel->IsShownOnScreen(); }));
    }
    void TearDown() override
    {
        // Destroy only queues a top-level window for deletion. The predicate never turns true, so
        // the pump runs out its 0.05 seconds, and the frame and its panel go while the theme and
        // the recorder still exist.
        m_frame->Destroy();
        PumpUntil([] { return false; }, 0.05);
    }

    static std::string MakeFolder(const std::string& path)
    {
        mkdir(path.c_str(), 0700);
        return path;
    }
    std::string TemplatePath() const { return m_folder + "/ServiceState.html"; }
    void WriteTemplate(const std::string& text) { std::ofstream(TemplatePath()) << text; }
    // Non-owning pointers in child order. The next SetState replaces the controls, so fetch the
    // list again after it.
    std::vector<wxStaticText*> Descriptions() const
    {
        std::vector<wxStaticText*> texts;
        for (wxWindow* child : m_panel->GetChildren())
            if (auto* text = dynamic_cast<wxStaticText*>(child))
                texts.push_back(text);
        return texts;
    }

    // "#" and "%" in the folder must not upset the page loading.
    TempFolder m_temp;
    std::string m_folder = MakeFolder(m_temp.Child("theme #1 %41"));
    // Built from m_folder, which is built from m_temp. Members initialise in declaration order, so
    // these three must keep their sequence.
    Theme m_theme{m_folder};
    RecordingStateActions m_actions;
    wxFrame* m_frame = nullptr;
    ClickablePanel* m_panel = nullptr;
};

} // namespace

TEST_F(ServiceStateFixture, BlocksShowOnlyInTheStateOfTheirName)
{
    // Codes 0 and 6 share one name. Code 1 has a name but no block in the template, so just the
    // unnamed block is left, the same page as for 99 and -1, whose name is empty.
    struct Case
    {
        int code;
        const char* name;
        const char* shown;
    } cases[] = {
        {2, "started", "running-blockevery-state-block"},
        {0, "unknown", "unknown-blockevery-state-block"},
        {6, "unknown", "unknown-blockevery-state-block"},
        {1, "changed", "every-state-block"},
        {99, "", "every-state-block"},
        {-1, "", "every-state-block"},
    };
    for (const Case& c : cases) {
        m_panel->SetState(c.code, "text");
        EXPECT_EQ(c.code, m_panel->GetState());
        EXPECT_EQ(c.name, m_panel->GetStateName());
        // The page text may put line breaks or spaces between the blocks. Both are stripped, so
        // the expected strings are the block texts joined without a gap.
        wxString shown = m_panel->ToText();
        shown.Replace("\n", "");
        shown.Replace(" ", "");
        EXPECT_EQ(c.shown, shown) << c.code;
    }
}

TEST_F(ServiceStateFixture, DescriptionsTakeTheColourAndBackgroundAroundThem)
{
    // Three description tags, the last inside the stopped block: state 2 leaves two controls and
    // state 3 gives three. The first sits in a coloured font and cell, whose #203040 has to arrive
    // as 0x20, 0x30, 0x40.
    WriteTemplate("<html><body><table><tr><td bgcolor=\"#203040\"><font color=\"#FF0000\"><DESCRIPTION></font>"
                  "</td></tr></table><DESCRIPTION><STATE NAME=\"stopped\"><DESCRIPTION></STATE></body></html>");
    m_panel->SetState(2, "Korvane is on-line");
    std::vector<wxStaticText*> texts = Descriptions();
    ASSERT_EQ(2u, texts.size()) << "two tags, two controls";
    for (wxStaticText* text : texts)
        EXPECT_EQ("Korvane is on-line", text->GetLabel());
    EXPECT_EQ(wxColour(255, 0, 0), texts[0]->GetForegroundColour());
    EXPECT_EQ(wxColour(0x20, 0x30, 0x40), texts[0]->GetBackgroundColour());

    // The next state's page replaces the controls of the last one.
    m_panel->SetState(3, "Korvane is off-line, all rules deactivated");
    texts = Descriptions();
    ASSERT_EQ(3u, texts.size());
    EXPECT_EQ("Korvane is off-line, all rules deactivated", texts[2]->GetLabel());
}

TEST_F(ServiceStateFixture, TheTemplateIsReadAgainAtEveryStateAndABuiltInPageStandsInForAMissingOne)
{
    m_panel->SetState(2, "Korvane is on-line");
    EXPECT_NE(wxString::npos, m_panel->ToText().find("running-block"));
    WriteTemplate("<html><body><STATE NAME=\"started\">edited-block</STATE></body></html>");
    EXPECT_NE(wxString::npos, m_panel->ToText().find("running-block")) << "until the next state";
    // The code and text are the same as before, yet the page must change, so SetState may not skip
    // a state that is already shown.
    m_panel->SetState(2, "Korvane is on-line");
    EXPECT_NE(wxString::npos, m_panel->ToText().find("edited-block"));

    // Asserted, because with the template still on disk the built-in page would not be reached.
    ASSERT_EQ(0, std::remove(TemplatePath().c_str()));
    m_panel->SetState(0, "Connection lost, Korvane status is unknown");
    EXPECT_EQ(wxString::npos, m_panel->ToText().find("edited-block")) << "never the previous state's page";
    const std::vector<wxStaticText*> texts = Descriptions();
    ASSERT_EQ(1u, texts.size());
    EXPECT_EQ("Connection lost, Korvane status is unknown", texts[0]->GetLabel());
}

TEST_F(ServiceStateFixture, LinksRunTheirWordsOnTheActions)
{
    // Underscores separate the words. The one in the middle matches no action and is passed over,
    // and the one after it still runs.
    m_panel->Click("applyChanges_bogus_clearState");
    EXPECT_EQ((std::vector<std::string>{"apply", "clear"}), m_actions.done);
    m_panel->Click("serviceStart");
    EXPECT_EQ("start", m_actions.done.back());
    EXPECT_EQ(0, m_panel->GetState()) << "a click changes no state of its own";
}

TEST_F(ServiceStateFixture, AClickOnALinkOfThePageRunsItsWords)
{
    // Zero margins and a long text make the link cover x = 40 close to the top edge.
    WriteTemplate("<html><body topmargin=\"0\" leftmargin=\"0\">"
                  "<a href=\"cancelChanges_serviceLogShow\">LINKLINKLINKLINKLINKLINKLINKLINKLINK</a>"
                  "</body></html>");
    m_panel->SetState(1, "Some rules has been modified, but not saved");
    PumpUntil([] { return false; }, 0.2);
    wxPoint link(-1, -1);
    // Walks down column 40 through the panel's 40 pixels of height and stops at the first y whose
    // cell has a link. If none has, link.y stays -1 and the assertion below stops the test before
    // it clicks anywhere.
    for (int y = 0; y < 40 && link.y < 0; ++y) {
        const wxHtmlCell* cell = m_panel->GetInternalRepresentation()->FindCellByPos(40, y);
        if (cell != nullptr && cell->GetLink() != nullptr)
            link = wxPoint(40, y);
    }
    ASSERT_GE(link.y, 0) << "the link is drawn at the top";
    wxUIActionSimulator input;
    // The simulator needs screen coordinates. The pause lets the move be handled before the click,
    // which then takes the toolkit's own way to the panel instead of going through Click.
    input.MouseMove(m_panel->ClientToScreen(link));
    PumpUntil([] { return false; }, 0.1);
    input.MouseClick();
    EXPECT_TRUE(PumpUntil([&] { return m_actions.done.size() == 2; }, 2));
    EXPECT_EQ((std::vector<std::string>{"cancel", "log"}), m_actions.done);
    EXPECT_EQ(1, m_panel->GetState());
}

TEST(ServiceStatePanelTest, TheShippedTemplateShowsEveryState)
{
    RecordingStateActions actions;
    const Theme theme;
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "State", wxPoint(0, 0), wxSize(700, 80));
    ServiceStateCtrl* panel = new ServiceStateCtrl(frame, theme, actions, wxID_ANY, wxPoint(10, 10), wxSize(660, 40));
    frame->Show();
    ASSERT_TRUE(PumpUntil([&] { return panel->IsShownOnScreen(); }));
    // A null link means that only the description is looked for, as in state 0.
    const struct
    {
        int code;
        const char* text;
        const char* link;
    } states[] = {
        {0, "Connection lost, Korvane status is unknown", nullptr},
        {1, "Some rules has been modified, but not saved", "Apply changes"},
        {2, "Korvane is on-line", "Stop"},
        {3, "Korvane is off-line, all rules deactivated", "Start"},
        {4, "Warning, Korvane working with errors, see log for details", "Show log"},
    };
    for (const auto& state : states) {
        panel->SetState(state.code, state.text);
        bool described = false;
        for (wxWindow* child : panel->GetChildren()) {
            if (auto* text = dynamic_cast<wxStaticText*>(child))
                described = described || text->GetLabel() == state.text;
        }
        EXPECT_TRUE(described) << state.code;
        if (state.link != nullptr) {
            EXPECT_NE(wxString::npos, panel->ToText().find(state.link)) << state.code;
        }
    }
    panel->SetState(2, "Korvane is on-line");
    // Gives the page time to be painted before the screen is read.
    PumpUntil([] { return false; }, 0.2);
    const wxImage shot = Screenshot(wxRect(panel->GetScreenPosition(), panel->GetSize()));
    ASSERT_TRUE(shot.IsOk());
    SaveScreenshot(shot, "service-state-started.png");
    frame->Destroy();
    PumpUntil([] { return false; }, 0.05);
}
