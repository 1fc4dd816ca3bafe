/*
 * Sends blocks through a TrafficLogger into a temporary folder and checks the dump files it leaves
 * there. The logger is built from a rule, a connection and a listener whose parameter names the
 * folder, and it answers each block with a transfer command. The tests therefore look at two
 * things: what is on disk and whether the data is still passed on. Tests that compare file
 * contents let the logger go out of scope before they read.
 */
#include "EngineTestSupport.h"

#include "engine/TrafficLogger.h"

#include <Korvane/MessageBlock.h>
#include <Korvane/Rules.h>

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <fstream>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Korvane;

namespace {

// The file name pattern in the first test repeats this text, so the two must change together.
const wchar_t kRuleUuid[] = L"0A1B2C3D-0000-4000-8000-00000000ABCD";

struct LoggerFixture
{
    // The connection gets -1 for a descriptor because no data goes through it; the loggers are
    // only built on it, and its instance id shows up in the dump.
    LoggerFixture() : connection(-1, SharedPtr<const EndpointAddress>(new KorvaneTest::FakeAddress())) {}

    TrafficLogger Make(const std::string& folder, const wchar_t* uuid = kRuleUuid)
    {
        TunnelRule rule{BasicString<wchar_t>(uuid)};
        RuleEndpoint::ListenerInfo listener;
        listener.name = L"TrafficLogger/File";
        // The path is widened byte by byte, which keeps the text right only for ASCII folders.
        listener.param = std::wstring(folder.begin(), folder.end()).c_str();
        return TrafficLogger(rule, connection, listener);
    }

    KorvaneTest::TestConnection connection;
};

std::vector<std::string> Dumps(const std::string& folder)
{
    // Lists whatever is in the folder, not just dumps, and in no fixed order, so the tests rely on
    // the number of entries or on there being a single one.
    std::vector<std::string> files;
    for (const auto& entry : boost::filesystem::directory_iterator(folder))
        files.push_back(entry.path().string());
    return files;
}

} // namespace

TEST(TrafficLogger, DumpsEveryBlockExactlyAndPassesItOn)
{
    KorvaneTest::TempFolder temp;
    const std::string folder = temp.Child("dumps/nested");
    LoggerFixture fixture;
    {
        std::unique_ptr<TrafficLogger> logger;
        TunnelRule rule{BasicString<wchar_t>(kRuleUuid)};
        RuleEndpoint::ListenerInfo listener;
        listener.param = std::wstring(folder.begin(), folder.end()).c_str();
        logger.reset(new TrafficLogger(rule, fixture.connection, listener));
        KorvaneTest::TextBlock first(std::string("a\rb"));
        // The length is given because the text starts with a zero byte, which would otherwise end
        // it at once; the five bytes are the zero, 0xFF, 'z', a line feed and '!'.
        KorvaneTest::TextBlock second(std::string("\0\xffz\n!", 5));
        EXPECT_EQ(logger->OnNewMessageBlock(first), DATA_TRANSFER_COMMAND_SEND);
        EXPECT_EQ(logger->OnNewMessageBlock(second), DATA_TRANSFER_COMMAND_SEND);
        EXPECT_EQ(std::string(first.GetData(), first.GetUnreadDataSize()), "a\rb");
    }
    const std::vector<std::string> files = Dumps(folder);
    ASSERT_EQ(files.size(), 1u);
    const std::string id = std::to_string(fixture.connection.GetInstanceId());
    // After the UUID come a year, two numbers without a leading zero and three of one or two
    // digits, so the length of the name varies; the connection's instance id ends it.
    EXPECT_TRUE(std::regex_match(boost::filesystem::path(files[0]).filename().string(),
                                 std::regex("0A1B2C3D-0000-4000-8000-00000000ABCD_20\\d{2}[1-9]\\d?[1-9]\\d?\\d{1,2}\\d{1,2}"
                                            "\\d{1,2}_" + id + "\\.dump")))
        << files[0];

    // Times and the instance id change from run to run, so both are replaced by fixed marks before
    // the comparison with the golden file. The fraction is optional in the pattern, so stamps
    // without one match too.
    const std::regex stamp("\\d{4}-[A-Z][a-z]{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}(\\.\\d{6})?");
    std::string dump = std::regex_replace(KorvaneTest::ReadFile(files[0]), stamp, "<time>");
    dump = std::regex_replace(dump, std::regex("connection \"" + id + "\""), "connection \"<id>\"");
    EXPECT_EQ(dump, KorvaneTest::ReadFile(KORVANE_TEST_SOURCE_DIR "/golden/TrafficDump.txt"));

    struct stat status;
    ASSERT_EQ(stat(files[0].c_str(), &status), 0);
    // Dumps hold the traffic itself, so only the owner may read the file or enter its folder.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST(TrafficLogger, SizeFieldIsRightAlignedInSixteen)
{
    KorvaneTest::TempFolder temp;
    LoggerFixture fixture;
    {
        TrafficLogger logger = fixture.Make(temp.GetPath());
        KorvaneTest::TextBlock block(std::string(1024, 'x'));
        logger.OnNewMessageBlock(block);
    }
    const std::string dump = KorvaneTest::ReadFile(Dumps(temp.GetPath()).at(0));
    // The number 1024 has four digits, so twelve spaces fill the field of sixteen.
    EXPECT_NE(dump.find(" -- " + std::string(12, ' ') + "1024 bytes --\r\n" + std::string(1024, 'x') + "\r\n"),
              std::string::npos);
}

TEST(TrafficLogger, ConnectionsOfOneRuleGetFilesOfTheirOwn)
{
    KorvaneTest::TempFolder temp;
    LoggerFixture first;
    LoggerFixture second;
    // Both loggers share the rule and the folder and may start within the same second, so the
    // instance id is what keeps their file names apart.
    TrafficLogger a = first.Make(temp.GetPath());
    TrafficLogger b = second.Make(temp.GetPath());
    EXPECT_EQ(Dumps(temp.GetPath()).size(), 2u);
}

TEST(TrafficLogger, AnEmptyFolderMeansTheCurrentOne)
{
    KorvaneTest::TempFolder temp;
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(temp.GetPath().c_str()), 0);
    {
        LoggerFixture fixture;
        TrafficLogger logger = fixture.Make("");
    }
    // The working directory belongs to the whole process, so it is put back before the folder is
    // looked at and later tests run.
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(Dumps(temp.GetPath()).size(), 1u);
}

TEST(TrafficLogger, UnusableDumpsAreLoggedOnceAndDataStillPasses)
{
    KorvaneTest::TempFolder temp;
    const std::string file = temp.Child("plain-file");
    { std::ofstream(file) << "x"; }
    KorvaneTest::LogCapture log;
    LoggerFixture fixture;
    {
        // A plain file stands where a folder is needed, so the dump cannot be opened below it.
        TrafficLogger throughFile = fixture.Make(file + "/sub");
        KorvaneTest::TextBlock block(std::string("data"));
        EXPECT_EQ(throughFile.OnNewMessageBlock(block), DATA_TRANSFER_COMMAND_SEND);
        // The UUID becomes part of the file name, so one with path separators has to be refused
        // before it can lead out of the folder.
        TrafficLogger badUuid = fixture.Make(temp.GetPath(), L"../../etc/passwd-0000-0000-000000000000");
        EXPECT_EQ(badUuid.OnNewMessageBlock(block), DATA_TRANSFER_COMMAND_SEND);
    }
    EXPECT_EQ(log.Count("System error: Could not open file \"" + file + "/sub/"), 1u);
    EXPECT_EQ(log.Count("for packets dumping: \"the rule UUID is not a UUID\"."), 1u);
    EXPECT_EQ(Dumps(temp.GetPath()).size(), 1u) << "nothing but the plain file";
}
