/*
 * Checks where the settings file lies, how values survive in it, and how the window's place and
 * size are read and saved. BuildConfigurationPath gives the path that Config is opened with, and
 * an empty path means that settings live in memory only. Tests of stored values close one Config
 * before opening the next, so what they read has been through the file.
 */
#include "Config.h"
#include "ConfigurationPath.h"
#include "FrameGeometry.h"

#include "ScopedEnvironment.h"
#include "TempFolder.h"

#include <boost/filesystem.hpp>

#include <gtest/gtest.h>

#include <fstream>

using namespace KorvaneShell;
using KorvaneTest::ReadFile;
using KorvaneTest::ScopedEnvironment;
using KorvaneTest::TempFolder;

namespace {

// Counts files and folders at any depth. The default-constructed iterator marks the end.
std::size_t EntriesBelow(const std::string& folder)
{
    std::size_t count = 0;
    for (boost::filesystem::recursive_directory_iterator it(folder), end; it != end; ++it)
        ++count;
    return count;
}

} // namespace

TEST(ConfigurationPathTest, FollowsXdgThenHomeAndCreatesTheFolders)
{
    TempFolder temp;
    const std::string xdg = temp.Child("xdg/deeper");
    const std::string home = temp.Child("home");
    // HOME is set in every case, so the first one proves that XDG_CONFIG_HOME wins. Unset, empty
    // and relative values all lead to .config below HOME.
    struct Case
    {
        const char* xdg;
        std::string expected;
    } cases[] = {
        {xdg.c_str(), xdg + "/Korvane/KorCC.ini"},
        {nullptr, home + "/.config/Korvane/KorCC.ini"},
        {"", home + "/.config/Korvane/KorCC.ini"},
        // A relative value is not a base folder by the XDG rules.
        {"relative/config", home + "/.config/Korvane/KorCC.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xdg != nullptr ? c.xdg : "(unset)");
        ScopedEnvironment xdgVariable("XDG_CONFIG_HOME", c.xdg);
        ScopedEnvironment homeVariable("HOME", home.c_str());
        EXPECT_EQ(c.expected, BuildConfigurationPath());
        EXPECT_TRUE(boost::filesystem::is_directory(boost::filesystem::path(c.expected).parent_path()));
    }
}

// A regular file stands where the base folder should be, so nothing can be created below it. HOME
// is usable, yet the path must come back empty and not fall back to it.
TEST(ConfigurationPathTest, AnUncreatableFolderKeepsTheSettingsInMemory)
{
    TempFolder temp;
    const std::string blocker = temp.Child("file");
    std::ofstream(blocker) << "not a folder";
    const std::string home = temp.Child("home");
    boost::filesystem::create_directories(home);
    ScopedEnvironment xdgVariable("XDG_CONFIG_HOME", (blocker + "/below").c_str());
    ScopedEnvironment homeVariable("HOME", home.c_str());

    const std::string path = BuildConfigurationPath();
    EXPECT_EQ("", path);
    {
        // The inner block destroys the Config before the entries are counted, so a file written by
        // its destructor would be noticed too.
        Config config(path);
        config.Write(Keys::kWindowWidth, 800);
        EXPECT_EQ(800, config.ReadLong(Keys::kWindowWidth, 0));
        config.Flush();
    }
    EXPECT_EQ(0u, EntriesBelow(home)) << "the toolkit's own fallback file in $HOME";
    EXPECT_EQ(2u, EntriesBelow(temp.GetPath())) << "only the blocker and the home folder";
}

TEST(ConfigurationPathTest, WithoutAnyBaseThereIsNoPath)
{
    ScopedEnvironment xdgVariable("XDG_CONFIG_HOME", nullptr);
    ScopedEnvironment homeVariable("HOME", nullptr);
    EXPECT_EQ("", BuildConfigurationPath());
}

TEST(ConfigTest, LogTimesKeepAllSixtyFourBitsAndReadTheThirtyTwoBitForm)
{
    TempFolder temp;
    const std::string path = temp.Child("KorCC.ini");
    {
        Config config(path);
        // 0x100000005 is 4294967301, one more bit than 32 can hold; cut to 32 bits it would read
        // back as 5. The -1 checks that the sign survives.
        config.WriteTime(Keys::kLastKnownLogError, 0x100000005LL);
        config.WriteTime(Keys::kLastKnownLogWarn, -1);
    }
    {
        Config config(path);
        EXPECT_EQ(0x100000005LL, config.ReadTime(Keys::kLastKnownLogError));
        EXPECT_EQ(-1, config.ReadTime(Keys::kLastKnownLogWarn));
        EXPECT_EQ(0, config.ReadTime("/Missing"));
    }
    // Opening the stream empties the old file, and the temporary is closed at the end of the
    // statement, so the next Config reads the complete new text.
    std::ofstream(path) << "LastKnownLogError=-1\nLastKnownLogWarn=1700000000\n";
    Config older(path);
    EXPECT_EQ(-1, older.ReadTime(Keys::kLastKnownLogError));
    EXPECT_EQ(1700000000, older.ReadTime(Keys::kLastKnownLogWarn));
}

TEST(ConfigTest, BooleansAreStoredAsIntegersInTheFile)
{
    TempFolder temp;
    const std::string path = temp.Child("KorCC.ini");
    {
        Config config(path);
        config.Write(Keys::kAskWhenRulesNotSaved, false);
        config.Write(Keys::kAskWhenServiceActive, true);
    }
    const std::string text = ReadFile(path);
    EXPECT_NE(std::string::npos, text.find("ClosingWhenHasNotSavedRules=0")) << text;
    EXPECT_NE(std::string::npos, text.find("ClosingWhenServiceIsActive=1")) << text;
    Config config(path);
    // The default is the opposite of the stored value here and in the next check, so a missing
    // entry cannot pass for a stored one.
    EXPECT_EQ(0, config.ReadLong(Keys::kAskWhenRulesNotSaved, 1));
    EXPECT_TRUE(config.ReadBool(Keys::kAskWhenServiceActive, false));
}

TEST(FrameGeometryTest, StoredValuesAndTheirDefaults)
{
    // Position and size fall back separately, but each as a pair: X=-1 discards Y=20 as well, and
    // a zero width discards the height 500. A position of 0, 0 is valid and kept.
    struct Case
    {
        const char* stored;
        wxPoint position;
        wxSize size;
    } cases[] = {
        {"", wxDefaultPosition, wxSize(640, 390)},
        {"[Window/Position]\nX=10\nY=20\n[Window/Size]\nWidth=800\nHeight=500\n", wxPoint(10, 20), wxSize(800, 500)},
        {"[Window/Position]\nX=-1\nY=20\n", wxDefaultPosition, wxSize(640, 390)},
        {"[Window/Position]\nX=0\nY=0\n[Window/Size]\nWidth=0\nHeight=500\n", wxPoint(0, 0), wxSize(640, 390)},
        {"[Window/Size]\nWidth=800\nHeight=0\n", wxDefaultPosition, wxSize(640, 390)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        TempFolder temp;
        std::ofstream(temp.Child("KorCC.ini")) << c.stored;
        Config config(temp.Child("KorCC.ini"));
        const FrameGeometry geometry = ReadFrameGeometry(config);
        EXPECT_EQ(c.position, geometry.position);
        EXPECT_EQ(c.size, geometry.size);
    }
}

TEST(FrameGeometryTest, OnlyANormalFrameIsSaved)
{
    Config config("");
    // With true as the last argument, which marks a frame that is not in its normal state, nothing
    // may be written. The same rectangle with false is then stored and read back whole.
    SaveFrameGeometry(config, wxRect(5, 6, 700, 400), true);
    EXPECT_FALSE(config.HasEntry(Keys::kWindowWidth));
    SaveFrameGeometry(config, wxRect(5, 6, 700, 400), false);
    const FrameGeometry geometry = ReadFrameGeometry(config);
    EXPECT_EQ(wxPoint(5, 6), geometry.position);
    EXPECT_EQ(wxSize(700, 400), geometry.size);
}
