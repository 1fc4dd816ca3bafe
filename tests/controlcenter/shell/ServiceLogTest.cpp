/*
 * Checks the log window's logic without the window: level filters, row styles, time and row texts,
 * the list model and saving to a file. The model reads from a fake log that notes the amounts
 * asked for and the levels sent. Load fetches the newest records, and Follow compares the log's
 * size with what is listed, then appends, rebuilds or does nothing. The returned Change tells a
 * view how to update its own rows, so its counts must agree with the model.
 */
#include "FakeLogSource.h"
#include "ServiceLog.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>


using namespace KorvaneShell;

namespace {

using FakeLog = KorvaneTest::FakeLogSource;

// Gives an empty text for a model without rows, where front() would be undefined, so a failed load
// shows as a mismatch.
std::string FirstMessage(const ServiceLogModel& model)
{
    return model.GetRows().empty() ? std::string() : model.GetRows().front().message.utf8_string();
}

} // namespace

// Each choice sets a lowest level, 0, 3, 4 or 5, and has no upper limit, so level 9 is listed even
// when only errors are wanted.
TEST(ServiceLogTest, TheChoiceFiltersByTheCoresLevels)
{
    struct Row
    {
        kors__LogLevel shown;
        std::vector<unsigned> listed;
    } rows[] = {
        {LOG_LEVEL_DEBUG, {0, 1, 2, 3, 4, 5, 6, 7, 9}},
        {LOG_LEVEL_INFO, {3, 4, 5, 6, 7, 9}},
        {LOG_LEVEL_WARN, {4, 5, 6, 7, 9}},
        {LOG_LEVEL_ERROR, {5, 6, 7, 9}},
    };
    for (const Row& row : rows) {
        std::vector<unsigned> listed;
        for (unsigned level : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 9u})
            if (IsListedAtLevel(row.shown, level))
                listed.push_back(level);
        EXPECT_EQ(row.listed, listed) << row.shown;
    }
    EXPECT_EQ(LOG_LEVEL_DEBUG, LogLevelOfChoice("debugging"));
    EXPECT_EQ(LOG_LEVEL_INFO, LogLevelOfChoice("full"));
    EXPECT_EQ(LOG_LEVEL_WARN, LogLevelOfChoice("warnings and errors"));
    EXPECT_EQ(LOG_LEVEL_ERROR, LogLevelOfChoice("only errors"));
    // The wording must match exactly: a capital letter is enough to miss the entry and fall back
    // to LOG_LEVEL_INFO.
    EXPECT_EQ(LOG_LEVEL_INFO, LogLevelOfChoice("Only errors"));
}

// Levels 0 and 2 share one style, as do 5 and 7. Levels 8 and 9 get no name and no colours,
// although the filter does list 9.
TEST(ServiceLogTest, RowsAreStyledByLevel)
{
    // A default wxColour is not a valid colour and equals another default one, so it can stand for
    // a colour that is not set.
    const wxColour none;
    struct Row
    {
        unsigned level;
        const char* text;
        wxColour background;
        wxColour foreground;
        bool isBold;
    } rows[] = {
        {0, "Debugging", none, wxColour(150, 150, 150), false},
        {2, "Debugging", none, wxColour(150, 150, 150), false},
        {3, "Information", none, none, false},
        {4, "Warning", wxColour(255, 255, 153), wxColour(255, 120, 0), true},
        {5, "Error", wxColour(255, 200, 200), wxColour(204, 0, 0), true},
        {7, "Error", wxColour(255, 200, 200), wxColour(204, 0, 0), true},
        {8, "", none, none, false},
        {9, "", none, none, false},
    };
    for (const Row& row : rows) {
        const LogRowStyle style = LogRowStyleOf(row.level);
        EXPECT_EQ(row.text, style.levelText) << row.level;
        EXPECT_EQ(row.background, style.background) << row.level;
        EXPECT_EQ(row.foreground, style.text) << row.level;
        EXPECT_EQ(row.isBold, style.isBold) << row.level;
    }
}

TEST(ServiceLogTest, TimesAndRowTexts)
{
    // The date is turned round to day, month, year, and the fraction of a second is dropped if
    // there is one.
    EXPECT_EQ("20.01.2002 23:59:59", FormatLogTime("2002-01-20 23:59:59.000"));
    EXPECT_EQ("05.03.2026 07:08:09", FormatLogTime("2026-03-05 07:08:09"));
    // What does not read as a time is shown as it came.
    for (const char* raw : {"", "yesterday", "2002-13-45 25:00:00", "not-a-date-time"})
        EXPECT_EQ(raw, FormatLogTime(raw)) << raw;

    LogRow row;
    row.level = 4;
    row.time = "20.01.2002 23:59:59";
    row.message = wxString::FromUTF8("Disk f\xC3\xBCll");
    EXPECT_EQ(wxString::FromUTF8("20.01.2002 23:59:59      Warning: Disk f\xC3\xBCll\n"), LogRowText(row));
    // A level without a name still fills its column: the name is aligned right in 13 characters,
    // so six spaces precede Warning and thirteen precede the colon here.
    row.level = 9;
    EXPECT_EQ("20.01.2002 23:59:59             : Disk f\xC3\xBCll\n", LogRowText(row).utf8_string());
}

TEST(ServiceLogTest, GrowthAppendsOnlyTheNewRecords)
{
    FakeLog log;
    log.size = 100;
    ServiceLogModel model(log);
    model.ReadLevel();
    const ServiceLogModel::Change first = model.Load();
    EXPECT_TRUE(first.isRebuilt);
    EXPECT_EQ(100u, first.appended);
    EXPECT_EQ("message 0", FirstMessage(model));

    log.size = 103;
    const ServiceLogModel::Change grown = model.Follow();
    EXPECT_FALSE(grown.isRebuilt);
    EXPECT_EQ(3u, grown.appended);
    // The second request covers just the growth, 103 - 100 = 3, and the rows already listed are
    // not fetched again.
    EXPECT_EQ((std::vector<uint32_t>{100, 3}), log.asked);
    ASSERT_EQ(103u, model.GetRows().size());
    EXPECT_EQ("message 0", FirstMessage(model));
    EXPECT_EQ("message 102", model.GetRows().back().message.utf8_string());
}

// After a shrink the listed rows no longer match the log, so they are replaced. Growth from 100 to
// 2100 is treated the same way: the newest 100 are fetched, which start at message 2100 - 100 =
// 2000. With only 2 records left the request is still for 100, and the list starts at message 0.
TEST(ServiceLogTest, AShrinkOrALargeGrowthRebuildsFromTheNewest)
{
    struct Row
    {
        uint64_t from;
        uint64_t to;
        const char* first;
    } rows[] = {
        {500, 2, "message 0"},
        {100, 2100, "message 2000"},
    };
    for (const Row& row : rows) {
        FakeLog log;
        log.size = row.from;
        ServiceLogModel model(log);
        model.Load();
        log.size = row.to;
        // Forgets the request made by Load, so that only what Follow asks for is compared.
        log.asked.clear();
        EXPECT_TRUE(model.Follow().isRebuilt) << row.to;
        EXPECT_EQ(std::vector<uint32_t>{100}, log.asked) << row.to;
        EXPECT_EQ(row.first, FirstMessage(model)) << row.to;
    }
}

TEST(ServiceLogTest, ASizeAlreadyListedAsksForNothing)
{
    FakeLog log;
    log.size = 100;
    ServiceLogModel model(log);
    model.Load();
    log.size = 103;
    model.Follow();
    // The same change reported again.
    const ServiceLogModel::Change again = model.Follow();
    EXPECT_FALSE(again.isRebuilt);
    EXPECT_EQ(0u, again.appended);
    EXPECT_EQ((std::vector<uint32_t>{100, 3}), log.asked);
    EXPECT_EQ(103u, model.GetRows().size());
}

TEST(ServiceLogTest, KeepsAtMostTheRowLimitDroppingTheOldest)
{
    FakeLog log;
    log.size = 100;
    ServiceLogModel model(log);
    model.Load();
    // Keeps count as a view would that applies only the reported changes; if dropped were wrong,
    // its rows would drift away from the model's.
    std::size_t shown = 100;
    while (log.size < 100 + 6 * 900) {
        // Steps of 900 stay small enough to be appended, so the limit is reached by dropping old
        // rows and not by a rebuild.
        log.size += 900;
        const ServiceLogModel::Change change = model.Follow();
        ASSERT_FALSE(change.isRebuilt);
        shown = shown + change.appended - change.dropped;
        ASSERT_EQ(model.GetRows().size(), shown);
    }
    EXPECT_EQ(ServiceLogModel::kRowLimit, model.GetRows().size());
    EXPECT_EQ("message " + std::to_string(log.size - ServiceLogModel::kRowLimit), FirstMessage(model));
}

TEST(ServiceLogTest, TheChosenLevelIsSentAndFilters)
{
    FakeLog log;
    log.size = 10;
    // Even records are warnings and odd ones errors, so 5 of the 10 remain once only errors are
    // shown.
    log.levelOf = [](uint64_t index) { return index % 2 == 0 ? 4u : 5u; };
    ServiceLogModel model(log);
    model.ReadLevel();
    model.Load();
    EXPECT_EQ(10u, model.GetRows().size());
    model.ChooseLevel(LOG_LEVEL_ERROR);
    EXPECT_EQ(std::vector<kors__LogLevel>{LOG_LEVEL_ERROR}, log.sent);
    EXPECT_EQ(LOG_LEVEL_ERROR, model.GetShownLevel());
    ASSERT_EQ(5u, model.GetRows().size());
    for (const LogRow& row : model.GetRows())
        EXPECT_EQ(5u, row.level);

    // A full load takes the service's level; growth alone does not.
    log.level = LOG_LEVEL_DEBUG;
    log.size = 12;
    model.Follow();
    EXPECT_EQ(LOG_LEVEL_ERROR, model.GetShownLevel());
    // The log is now shorter than what was listed, which forces a full load.
    log.size = 1;
    model.Follow();
    EXPECT_EQ(LOG_LEVEL_DEBUG, model.GetShownLevel());
}

TEST(ServiceLogTest, SavedTextsHonourTheUmaskAndNeverLeaveAPart)
{
    KorvaneTest::TempFolder temp;
    const std::string path = temp.Child("log.txt");
    // The mask belongs to the whole process, so the old one is kept and put back right after the
    // save. With 077 only the owner's bits remain, hence the mode 0600 below.
    const mode_t mask = ::umask(077);
    EXPECT_TRUE(SaveLogText(path, wxString::FromUTF8("one \xC3\xA9\ntwo\n")));
    ::umask(mask);
    EXPECT_EQ("one \xC3\xA9\ntwo\n", KorvaneTest::ReadFile(path));
    struct stat status;
    ASSERT_EQ(0, ::stat(path.c_str(), &status));
    EXPECT_EQ(0600u, status.st_mode & 07777);

    // A plain file used as a folder makes the path impossible to open, so the save has to report
    // failure.
    std::ofstream(temp.Child("file")) << "x";
    EXPECT_FALSE(SaveLogText(temp.Child("file") + "/log.txt", "text"));
    ::chmod(path.c_str(), 0644);
    // A folder occupying the .part name blocks the save. It must then return false and leave the
    // text saved earlier as it was.
    ASSERT_EQ(0, ::mkdir((path + ".part").c_str(), 0700));
    EXPECT_FALSE(SaveLogText(path, "other"));
    EXPECT_EQ("one \xC3\xA9\ntwo\n", KorvaneTest::ReadFile(path));
}
