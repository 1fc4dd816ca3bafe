/*
 * Checks the shell's drawing resources: sort arrows built in memory, the two row colours, and
 * images read from a template folder. The image tests load by file name, either from the folder
 * Theme picks by default, beside the executable, or from a temporary one that the test controls.
 * Picture turns an image into rows of text, so a wrong pixel can be seen in the failure output.
 */
#include "Theme.h"

#include "WxLogCapture.h"

#include "TempFolder.h"

#include <Korvane/Platform/Paths.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

using namespace KorvaneShell;
using KorvaneTest::TempFolder;

namespace {

// Gives one string per pixel row, a dot for opaque and a blank for the rest. While it reads, it
// also expects opaque pixels to have the one arrow colour and the others to be fully transparent,
// so a half-transparent edge fails the test.
std::vector<std::string> Picture(const wxImage& image)
{
    std::vector<std::string> rows;
    for (int y = 0; y < image.GetHeight(); ++y) {
        std::string row;
        for (int x = 0; x < image.GetWidth(); ++x) {
            const bool shown = image.GetAlpha(x, y) == wxIMAGE_ALPHA_OPAQUE;
            if (shown)
                EXPECT_EQ(wxColour(0xAC, 0xA8, 0x99), wxColour(image.GetRed(x, y), image.GetGreen(x, y),
                                                               image.GetBlue(x, y)));
            else
                EXPECT_EQ(wxIMAGE_ALPHA_TRANSPARENT, image.GetAlpha(x, y));
            row += shown ? '.' : ' ';
        }
        rows.push_back(row);
    }
    return rows;
}

// Leaves the working folder elsewhere while it lives.
class WorkingFolder
{
public:
    // With a null buffer getcwd allocates the path itself, so m_previous is owned here and the
    // destructor frees it after changing back.
    explicit WorkingFolder(const std::string& folder) : m_previous(getcwd(nullptr, 0))
    {
        EXPECT_EQ(0, chdir(folder.c_str()));
    }
    ~WorkingFolder()
    {
        EXPECT_EQ(0, chdir(m_previous));
        free(m_previous);
    }

private:
    char* m_previous;
};

} // namespace

TEST(ThemeTest, SortArrowsPixelByPixel)
{
    const std::string empty(16, ' ');
    const std::vector<std::string> dotted = {
        "        .       ", "       ...      ", "      .....     ", "     .......    ", "    .........   "};
    std::vector<std::string> up(6, empty), down(6, empty);
    // Six blank rows, five dotted ones and five more blanks from resize make up the 16 rows of the
    // image. The down arrow has the same five rows in reverse order.
    up.insert(up.end(), dotted.begin(), dotted.end());
    down.insert(down.end(), dotted.rbegin(), dotted.rend());
    up.resize(16, empty);
    down.resize(16, empty);
    EXPECT_EQ(up, Picture(Theme::MakeSortArrow(true)));
    EXPECT_EQ(down, Picture(Theme::MakeSortArrow(false)));
}

TEST(ThemeTest, RowColours)
{
    const Theme theme("/nowhere");
    EXPECT_EQ(wxColour(255, 255, 255), theme.GetFirstRowColour());
    EXPECT_EQ(wxColour(255, 255, 235), theme.GetSecondRowColour());
}

TEST(ThemeTest, EveryImageOfTheProgramIsFoundFromAnotherWorkingFolder)
{
    TempFolder elsewhere;
    // Declared after the temporary folder and so destroyed before it: the process has left that
    // folder by the time TempFolder goes.
    WorkingFolder cd(elsewhere.GetPath());
    const Theme theme;
    EXPECT_EQ(Korvane::Platform::GetExecutableFolder() + "/templates", theme.GetFolder());
    const char* const small[] = {
        "AddRuleIcon.png", "CutIcon.png", "CopyIcon.png", "PasteIcon.png", "RemoveRuleIcon.png", "EditRuleIcon.png",
        "GoRuleIcon.png", "RuleIcon.png", "LogIcon.png", "PlayIcon.png", "StopIcon.png", "HelpIcon.png",
        "BloggerIcon.png", "BugIcon.png", "KeyIcon.png", "AddItemButton.png", "AddItemButtonDisabled.png",
        "EditItemButton.png", "EditItemButtonDisabled.png", "RemoveItemButton.png", "RemoveItemButtonDisabled.png",
        "ArrowUpButton.png", "ArrowUpButtonDisabled.png", "ArrowDownButton.png", "ArrowDownButtonDisabled.png"};
    const char* const big[] = {"AddRuleIconBig.png", "EditRuleIconBig.png", "CutIconBig.png", "CopyIconBig.png",
                               "PasteIconBig.png", "RemoveRuleIconBig.png", "GoRuleIconBig.png", "RuleIconBig.png",
                               "LogIconBig.png", "PlayIconBig.png", "StopIconBig.png", "HelpIconBig.png",
                               "BugIconBig.png"};
    for (const char* name : small) {
        const wxImage image = theme.LoadImage(name);
        ASSERT_TRUE(image.IsOk()) << name;
        EXPECT_EQ(wxSize(16, 16), image.GetSize()) << name;
    }
    for (const char* name : big) {
        const wxImage image = theme.LoadImage(name);
        ASSERT_TRUE(image.IsOk()) << name;
        EXPECT_EQ(wxSize(24, 24), image.GetSize()) << name;
    }
    EXPECT_TRUE(theme.LoadImage("Korvane.png").IsOk());
}

TEST(ThemeTest, AFileReplacedWhileRunningIsReadAtTheNextLoad)
{
    TempFolder folder;
    const Theme theme(folder.GetPath());
    const std::string path = folder.Child("RuleIcon.png");
    ASSERT_TRUE(wxImage(16, 16).SaveFile(path, wxBITMAP_TYPE_PNG));
    EXPECT_EQ(wxSize(16, 16), theme.LoadImage("RuleIcon.png").GetSize());
    // The new size differs in both width and height, so an image kept from the first load could
    // not pass.
    ASSERT_TRUE(wxImage(24, 8).SaveFile(path, wxBITMAP_TYPE_PNG));
    EXPECT_EQ(wxSize(24, 8), theme.LoadImage("RuleIcon.png").GetSize());
}

TEST(ThemeTest, AMissingFileGivesAnInvalidImageAndALogLine)
{
    TempFolder folder;
    const Theme theme(folder.GetPath());
    WxLogCapture log;
    EXPECT_FALSE(theme.LoadImage("Absent.png").IsOk());
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_NE(std::string::npos, log.Lines().front().text.find("Absent.png")) << log.Lines().front().text;
}
