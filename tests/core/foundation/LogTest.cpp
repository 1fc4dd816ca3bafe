/*
 * Drives the one process-wide log through a file, standard output and a child process, then checks
 * the text that arrived. Most tests share a fixture that attaches a file, appends records and
 * reads the file back while it is still attached, so they rely on a record having reached the file
 * when the append call returns. The log outlives a single test: record counts are therefore
 * compared with a value taken beforehand, and levels and outputs are switched back at the end.
 */
#include <Korvane/Log.h>

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace Korvane;
using Korvane::Singletons::LogPolicy;

namespace {

// A final newline adds no empty entry: "a\nb\n" gives two lines and an empty text gives none, so
// the size equals the number of records.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Widens byte by byte without decoding, which suits ASCII paths only.
std::wstring Wide(const std::string& path)
{
    return std::wstring(path.begin(), path.end());
}

// Each test writes into its own file with every level on, and leaves the log as it found it: off.
class LogFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_path = m_folder.Child("log/korvane.log");
        // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
        // file.
        ASSERT_TRUE(Log().AttachFile(Wide(m_path)));
        Log().SetMinimumRegistrationLevel(LEVEL_DEBUG);
    }

    void TearDown() override
    {
        // Levels belong to the shared log, not to the fixture, so without this reset later tests
        // would start with them on.
        Log().SetMinimumRegistrationLevel(static_cast<LogLevel>(8));
        // Runs before m_folder is destroyed, because members are destructed after TearDown.
        Log().DetachFile(Wide(m_path));
    }

    static LogPolicy& Log() { return GetLog(); }
    // Reads the file anew at each call and does not detach it, so a test can look, append more and
    // look again.
    std::vector<std::string> Written() const { return Lines(KorvaneTest::ReadFile(m_path)); }

    KorvaneTest::TempFolder m_folder;
    std::string m_path;
};

// The fraction is optional: both 2011-Feb-03 14:22:05 and 2011-Feb-03 14:22:05.123456 match.
const char* const kStamp = "\\d{4}-[A-Z][a-z]{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}(\\.\\d{6})?";

} // namespace

TEST_F(LogFile, WritesOneLineARecordWithTheLevelRightAligned)
{
    const uint64_t before = Log().GetSize();
    Log().AppendDebug("d");
    Log().AppendInfo("i");
    Log().AppendWarn("x");
    // This message already ends in a period and must not get a second one; the others get theirs
    // from the log.
    Log().AppendError("e.");
    Log().AppendSystemError("s");
    Log().AppendFatalError("f");
    const std::vector<std::string> lines = Written();
    ASSERT_EQ(lines.size(), 6u);
    const std::string tid = "\\d+ ";
    // Level names are padded on the left to 12 columns, the width of "System error": "Debug" gets
    // seven spaces, "Information" one. Only the debug record has a number before its message.
    const std::vector<std::string> tails = {"       Debug: " + tid + "d\\.", " Information: i\\.", "     Warning: x\\.",
                                            "       Error: e\\.",      "System error: s\\.", " Fatal error: f\\."};
    for (std::size_t i = 0; i < tails.size(); ++i)
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(std::string("^") + kStamp + " " + tails[i] + "$")))
            << lines[i];
    EXPECT_EQ(Log().GetSize(), before + 6);
}

TEST_F(LogFile, LevelsOffWriteNothingAndCountNothing)
{
    Log().SetMinimumRegistrationLevel(LEVEL_INFO);
    const uint64_t before = Log().GetSize();
    // The narrow, wide and formatted ways to write a debug record must each respect the
    // switched-off level.
    Log().AppendDebug("hidden");
    Log().AppendDebug(L"hidden");
    AppendDebugFormatted(Log(), "%1%", 1);
    EXPECT_EQ(Log().GetSize(), before);
    EXPECT_TRUE(Written().empty());

    // Switches one level without moving the minimum, so information stays on below.
    Log().SetLevelRegistrationState(LEVEL_WARN, false);
    Log().AppendWarn("hidden");
    // The checks that follow pin that this value changes nothing: warnings and debug stay off,
    // information stays on.
    Log().SetLevelRegistrationState(static_cast<LogLevel>(9), true);
    EXPECT_FALSE(Log().IsWarnsRegistrationOn());
    EXPECT_TRUE(Log().IsInfoRegistrationOn());
    EXPECT_FALSE(Log().IsDebugRegistrationOn());
    EXPECT_TRUE(Written().empty());
}

TEST_F(LogFile, AMessageCannotForgeARecord)
{
    // Carriage return and newline each become one space, hence the two spaces expected after
    // "first". A newline kept as it is would start a line that looks like a genuine error record.
    Log().AppendWarn("first\r\n2011-Feb-03 14:22:05      Error: forged");
    Log().AppendInfo("");
    const std::vector<std::string> lines = Written();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("first  2011-Feb-03"), std::string::npos);
    // An empty message still makes a record, with just the closing period; "Information: ." is 14
    // characters long.
    EXPECT_EQ(lines[1].substr(lines[1].size() - 14), "Information: .");
}

TEST_F(LogFile, DebugRecordsFormatOnlyWithArgumentsThatFit)
{
    AppendDebugFormatted(Log(), "%1% of %2%", 3, "four");
    // Two placeholders but one argument: the call must not throw, and a warning that quotes the
    // format string takes the place of the debug record.
    AppendDebugFormatted(Log(), "%1% %2%", 1);
    Log().AppendDebug(L"wide \u00E9");
    const std::vector<std::string> lines = Written();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("Debug: "), std::string::npos);
    EXPECT_EQ(lines[0].substr(lines[0].size() - 10), "3 of four.");
    EXPECT_EQ(lines[1].substr(lines[1].find("Warning: ")), "Warning: Format-error for the string \"%1% %2%\".");
    // The accented letter takes two bytes in UTF-8, so the tail is 5 + 2 + 1 = 8 bytes.
    EXPECT_EQ(lines[2].substr(lines[2].size() - 8), "wide \xC3\xA9.");
}

TEST_F(LogFile, AttachingTwiceWritesOnceAndAppendsToExistingContent)
{
    // SetUp has already attached this path. The repeat reports success without adding a second
    // output, so one record gives one line and a single detach is enough.
    ASSERT_TRUE(Log().AttachFile(Wide(m_path)));
    Log().AppendInfo("one");
    EXPECT_EQ(Written().size(), 1u);
    ASSERT_TRUE(Log().DetachFile(Wide(m_path)));
    EXPECT_FALSE(Log().DetachFile(Wide(m_path)));
    EXPECT_FALSE(Log().DetachFile(Wide(m_folder.Child("never-attached.log"))));

    // Attaching again must open the file for appending; truncation would lose "one".
    ASSERT_TRUE(Log().AttachFile(Wide(m_path)));
    Log().AppendInfo("two");
    const std::vector<std::string> lines = Written();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("one."), std::string::npos);
    EXPECT_NE(lines[1].find("two."), std::string::npos);
}

TEST_F(LogFile, AFailingOutputDoesNotStopTheOthers)
{
    // This Linux device opens normally but fails each write with "no space left", which gives an
    // output that breaks only once records arrive.
    ASSERT_TRUE(Log().AttachFile(L"/dev/full"));
    const std::string longMessage(300, 'm');
    Log().AppendInfo(longMessage);
    Log().AppendInfo("after");
    // Success here shows that the output stayed attached in spite of its failed writes.
    EXPECT_TRUE(Log().DetachFile(L"/dev/full"));
    const std::vector<std::string> lines = Written();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(longMessage + "."), std::string::npos);
    EXPECT_NE(lines[1].find("after."), std::string::npos);
}

TEST_F(LogFile, ConcurrentWritersProduceWholeLines)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The writer number is captured by value, since the loop changes its variable while the
        // threads run.
        threads.emplace_back([t] {
            for (int i = 0; i < 1000; ++i)
                GetLog().AppendInfo("writer " + std::to_string(t) + " record " + std::to_string(i));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    const std::vector<std::string> lines = Written();
    // 8 writers times 1000 records. A lost record changes this count, and a torn or mixed line
    // fails the pattern below.
    ASSERT_EQ(lines.size(), 8000u);
    const std::regex whole(std::string("^") + kStamp + "  Information: writer \\d record \\d+\\.$");
    for (const std::string& line : lines)
        ASSERT_TRUE(std::regex_match(line, whole)) << line;
}

TEST_F(LogFile, LastTimesAreLocalSecondsOfTheLatestRecord)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Reads the local clock fields as if they were UTC, which is how the log reports its times. In
    // a zone two hours ahead of UTC the result is now + 7200.
    const int64_t expected = static_cast<int64_t>(timegm(&local));

    Log().AppendWarn("w");
    // Two seconds of tolerance cover the clock moving on between the two readings.
    EXPECT_NEAR(static_cast<double>(Log().GetLastWarnTime()), static_cast<double>(expected), 2.0);
    // All three error levels feed the same last error time. The spelled-out pointer type selects
    // the std::string signature.
    for (void (LogPolicy::*append)(const std::string&) :
         {&LogPolicy::AppendError, &LogPolicy::AppendSystemError, &LogPolicy::AppendFatalError}) {
        (Log().*append)("e");
        EXPECT_NEAR(static_cast<double>(Log().GetLastErrorTime()), static_cast<double>(expected), 2.0);
    }
}

TEST(LogLevels, ResolveByDisplayNameIgnoringCase)
{
    struct Case
    {
        const char* name;
        LogLevel level;
    };
    // An unknown name, an empty one and a null pointer all give LEVEL_UNKNOWN instead of failing.
    for (const Case& c : {Case{"SYSTEM ERROR", LEVEL_SYSTEM_ERROR}, Case{"debug", LEVEL_DEBUG},
                          Case{"Information", LEVEL_INFO}, Case{"fatal error", LEVEL_FATAL_ERROR},
                          Case{"Tracking", LEVEL_TRACKING}, Case{"nope", LEVEL_UNKNOWN}, Case{"", LEVEL_UNKNOWN},
                          Case{nullptr, LEVEL_UNKNOWN}})
        EXPECT_EQ(GetLog().ResolveLevel(c.name), c.level) << (c.name ? c.name : "null");
}

TEST(LogDeathTest, LastTimesAreZeroUntilARecordIsWritten)
{
    // This style starts the test program again for the child, so its log has no warnings or errors
    // from earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            LogPolicy& log = GetLog();
            log.SetMinimumRegistrationLevel(LEVEL_DEBUG);
            log.AppendInfo("no warning");
            std::exit(log.GetLastWarnTime() == 0 && log.GetLastErrorTime() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(LogStandardStreams, AttachingTwiceReachesStdoutOnce)
{
    KorvaneTest::TempFolder folder;
    const std::string captured = folder.Child("stdout.txt");
    // Text still buffered must leave before the redirection, or it would land in the captured file
    // and spoil the line count.
    std::cout.flush();
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int file = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    // Descriptor 1 now refers to the file by itself, so the first descriptor can be closed.
    dup2(file, STDOUT_FILENO);
    close(file);

    LogPolicy& log = GetLog();
    log.SetLevelRegistrationState(LEVEL_INFO, true);
    // Results are kept in variables and checked after stdout is restored, because a failure
    // message printed now would go into the captured file.
    const bool first = log.AttachStdoutStream();
    const bool second = log.AttachStdoutStream();
    log.AppendInfo("to stdout");
    const bool detached = log.DetachStdoutStream();
    const bool detachedAgain = log.DetachStdoutStream();
    log.AppendInfo("not to stdout");
    log.SetLevelRegistrationState(LEVEL_INFO, false);

    // Flushed while descriptor 1 still points to the file, otherwise buffered text would come out
    // on the restored stream.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    EXPECT_TRUE(detached);
    EXPECT_FALSE(detachedAgain);
    const std::vector<std::string> lines = Lines(KorvaneTest::ReadFile(captured));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Information: to stdout."), std::string::npos);
}
