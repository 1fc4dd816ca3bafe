// The log reader over a rotated pair of files, and the rotation itself.

#include "LogRecordsReader.h"
#include "LogRotation.h"

#include "TempFolder.h"

#include <Korvane/Log.h>
#include <Korvane/Platform/TextCodec.h>

#include <gtest/gtest.h>

#include <fstream>

using namespace KorvaneTest;
using KorvaneService::LogRecordEntry;
using KorvaneService::ReadNewestLogRecords;

namespace {

// Replaces what the file held. Binary mode keeps the line ends exactly as the tests spell them,
// CRLF included.
void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> Messages(const std::vector<LogRecordEntry>& records)
{
    std::vector<std::string> messages;
    for (const LogRecordEntry& record : records)
        messages.push_back(record.message);
    return messages;
}

} // namespace

TEST(LogRecords, NewestRecordsOldestFirstAcrossTheRotatedFile)
{
    TempFolder temp;
    const std::string log = temp.Child("service.log");
    // The last line has no time of its own, so it belongs to the record before it: "two." and the
    // line are joined by a newline, without the carriage return.
    Write(log + ".1", "2026-Dec-26 10:00:00.000001  Information: one.\n"
                      "2026-Dec-26 10:00:01.000001        Error: two.\r\n"
                      "  a foreign line\n");
    // Irregular input: a time without a fraction, a level word nobody knows, and a last line
    // without its newline. That one counts as still being written and is left out of the results.
    Write(log, "2026-Dec-26 10:00:02.000001      Warning: three.\n"
               "2026-Dec-26 10:00:03 System error: four.\n"
               "2026-Dec-26 10:00:04.000001        Weird: five.\n"
               "2026-Dec-26 10:00:05.000001  Information: half writ");

    const std::vector<LogRecordEntry> all = ReadNewestLogRecords(log, 100);
    EXPECT_EQ(Messages(all), (std::vector<std::string>{"one.", "two.\n  a foreign line", "three.", "four.", "five."}));
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0].time, "2026-Dec-26 10:00:00.000001");
    EXPECT_EQ(all[3].time, "2026-Dec-26 10:00:03");
    // In record order: Information is 3, Error 5, Warning 4 and System error 6. The unknown word
    // gives 0, and its record is kept all the same.
    const unsigned int levels[] = {3, 5, 4, 6, 0};
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i].level, levels[i]) << i;

    EXPECT_EQ(Messages(ReadNewestLogRecords(log, 2)), (std::vector<std::string>{"four.", "five."}));
    // The current file holds three complete records, so the fourth comes from the rotated file.
    // Its continuation line does not count as a record.
    EXPECT_EQ(Messages(ReadNewestLogRecords(log, 4)),
              (std::vector<std::string>{"two.\n  a foreign line", "three.", "four.", "five."}));
    EXPECT_TRUE(ReadNewestLogRecords(log, 0).empty());
    EXPECT_TRUE(ReadNewestLogRecords(temp.Child("absent.log"), 10).empty());
}

TEST(LogRecords, LongFilesAreReadFromTheirTail)
{
    TempFolder temp;
    const std::string log = temp.Child("service.log");
    // At roughly 55 bytes a line this makes about 1.1 million bytes, of which the three newest
    // records are a tiny part.
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "2026-Dec-26 10:00:00.000001  Information: record " + std::to_string(i) + ".\n";
    Write(log, text);
    const std::vector<LogRecordEntry> last = ReadNewestLogRecords(log, 3);
    EXPECT_EQ(Messages(last), (std::vector<std::string>{"record 19997.", "record 19998.", "record 19999."}));
    // A limit above the number of records must reach back to the very first line, with none lost
    // or counted twice.
    EXPECT_EQ(ReadNewestLogRecords(log, 100000).size(), 20000u);
}

TEST(LogRotation, AFullFileIsKeptOnceAndTheLogGoesOnInANewOne)
{
    TempFolder temp;
    const std::string log = temp.Child("service.log");
    // This log is shared by the whole test program, so the file attached here is detached at the
    // end, before its temporary folder goes away.
    Korvane::Singletons::LogPolicy& core = Korvane::GetLog();
    ASSERT_TRUE(core.AttachFile(Korvane::Platform::NativePathToWide(log)));
    core.SetMinimumRegistrationLevel(Korvane::LEVEL_INFO);
    int guarded = 0;
    // The limit is 200 bytes. The rotation hands its work to this function, which has to call it,
    // or nothing would be rotated.
    KorvaneService::LogRotation rotation(log, 200, [&](const std::function<void()>& work) {
        ++guarded;
        work();
    });
    core.AppendInfo("first");
    // A single record of about 50 bytes is well below the limit.
    EXPECT_FALSE(rotation.RotateIfFull());
    // Five more records of that size bring the file to about 300 bytes, past the limit.
    for (int i = 0; i < 5; ++i)
        core.AppendInfo("filler " + std::to_string(i));
    // The thread may have rotated already; either way the next records go to a fresh file.
    rotation.RotateIfFull();
    EXPECT_GE(guarded, 1);
    core.AppendInfo("after");
    // Holds wherever the rotation fell, since the reader joins the old and the new file. The full
    // stop is added by the log, not by the caller.
    EXPECT_EQ(Messages(ReadNewestLogRecords(log, 2)), (std::vector<std::string>{"filler 4.", "after."}));
    EXPECT_EQ(ReadNewestLogRecords(log, 1).back().message, "after.");
    // Had the log gone on in the full file, its size would still be above the limit.
    EXPECT_LT(ReadFile(log).size(), 200u);
    core.DetachFile(Korvane::Platform::NativePathToWide(log));
}
