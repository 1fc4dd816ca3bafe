/*
 * Follows the update check from its parts to the whole: parsing and comparing versions, building
 * the request address, reading the XML answer, fetching it over HTTP, and the thread that does
 * this in the background. The network tests script a FakeHttpService with an answer for a path, so
 * error statuses, broken transfers and delays can be produced at will. The thread reports through
 * an event queued to a wxEvtHandler, and the holder returned by Start gives access to its result.
 */
#include "Config.h"
#include "UpdateCheck.h"
#include "UpdateChecker.h"

#include "FakeHttpService.h"

#include <Korvane/Platform/HttpClient.h>

#include <gtest/gtest.h>

#include <chrono>
#include <regex>

using namespace KorvaneShell;
using KorvaneTest::Http::Answer;
using KorvaneTest::Http::FakeHttpService;

namespace {

std::string Text(const VersionNumbers& version)
{
    return FullVersionText(version).utf8_string();
}

std::string VersionXml(const std::string& version)
{
    return "<?xml version=\"1.0\"?><VersionInfo><Release Version=\"" + version +
           "\" Date=\"2026-01-01\"/></VersionInfo>";
}

// The service's base address without the trailing "/", as the setting holds it.
wxString BaseOf(const FakeHttpService& service)
{
    std::string base = service.BaseUrl();
    base.pop_back();
    return base;
}

} // namespace

TEST(UpdateCheckTest, VersionsParseStrictly)
{
    VersionNumbers version;
    ASSERT_TRUE(ParseVersion("2.4.2.1200", version));
    EXPECT_EQ("2.4.2.1200", Text(version));
    // The largest 32-bit value is accepted; 4294967296 in the list below is one more and is
    // refused instead of wrapping round to 0.
    ASSERT_TRUE(ParseVersion("0.0.0.4294967295", version));
    EXPECT_EQ(4294967295u, version.revision);
    for (const char* text : {"2.4.2", "2.4.x.1", "2.4.1.-1", "2.4.1.+5", " 2.5.0.0", "2.5.0.0 ", "2.4.1.4294967296",
                             "2.4.1.1.1", "2..1.1", "", "2.4.1.", ".2.4.1", "2.4.1.1\n", "\xD9\xA1.4.1.1"}) {
        // Filled with nines to show that a refused text leaves the caller's value as it was, even
        // when the first parts are valid, as in "2.4.x.1".
        VersionNumbers untouched{9, 9, 9, 9};
        EXPECT_FALSE(ParseVersion(text, untouched)) << text;
        EXPECT_EQ("9.9.9.9", Text(untouched)) << text;
    }
}

TEST(UpdateCheckTest, NewerMeansGreaterPartByPart)
{
    struct Row
    {
        VersionNumbers version;
        bool isNewer;
    } rows[] = {
        {{2, 4, 1, 1133}, false}, {{2, 4, 1, 1134}, true}, {{2, 5, 0, 0}, true},   {{3, 0, 0, 0}, true},
        {{2, 4, 2, 0}, true},     {{2, 4, 0, 9999}, false}, {{1, 99, 99, 99}, false}, {{2, 3, 9, 9999}, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.isNewer, IsNewerThanProgram(row.version)) << Text(row.version);
}

TEST(UpdateCheckTest, TheRequestCarriesVersionIdentifierAndCount)
{
    Config config{std::string()};
    const UpdateRequest request = MakeUpdateRequest(config, 7);
    const std::string uuid = request.uuid.utf8_string();
    EXPECT_TRUE(std::regex_match(uuid, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")))
        << uuid;
    EXPECT_EQ(request.uuid, config.Read(Keys::kUuid, wxString()));
    // The first request stored its identifier in the config, so a second one with another count
    // has to read the same one back.
    EXPECT_EQ(request.uuid, MakeUpdateRequest(config, 0).uuid) << "kept for later runs";
    EXPECT_EQ("https://update.korvane.example/version/xml/?compareVer=2.4.1.1133&uuid=" + uuid + "&s=7",
              UpdateCheckAddress("https://update.korvane.example", request));

    // The file is the user's to edit: an edited identifier cannot change the query.
    UpdateRequest edited;
    // Left as they are, "&", "=" and "#" would split or end the query. They are percent-encoded,
    // the blank becomes "+", and the last character becomes its two UTF-8 bytes, %C3%A9.
    edited.uuid = wxString::FromUTF8("a&s=1 #\xC3\xA9");
    EXPECT_EQ("http://h/version/xml/?compareVer=2.4.1.1133&uuid=a%26s%3D1+%23%C3%A9&s=0",
              UpdateCheckAddress("http://h", edited));
}

TEST(UpdateCheckTest, OnlyAWellFormedAnswerNamesAVersion)
{
    // A null version marks a body that has to be refused. Of two Release elements the first one
    // counts, and a version given only through a DOCTYPE entity is not accepted.
    struct Row
    {
        const char* name;
        std::string body;
        const char* version;
    } rows[] = {
        {"version", VersionXml("2.5.1.7"), "2.5.1.7"},
        {"first of two", "<VersionInfo><Release Version=\"3.0.0.1\"/><Release Version=\"4.0.0.0\"/></VersionInfo>",
         "3.0.0.1"},
        {"three parts", VersionXml("2.4.2"), nullptr},
        {"signed part", VersionXml("2.4.1.+1134"), nullptr},
        {"blank", VersionXml("2.5.0.0 "), nullptr},
        {"missing attribute", "<VersionInfo><Release Date=\"x\"/></VersionInfo>", nullptr},
        {"other root", "<Versions><Release Version=\"2.5.0.0\"/></Versions>", nullptr},
        {"not XML", "version 2.5.0.0", nullptr},
        {"empty", "", nullptr},
        {"entity", "<!DOCTYPE VersionInfo [<!ENTITY v \"2.5.0.0\">]><VersionInfo><Release Version=\"&v;\"/></VersionInfo>",
         nullptr},
    };
    for (const Row& row : rows) {
        VersionNumbers version;
        const bool isRead = ReadAnswerVersion(row.body, version);
        EXPECT_EQ(row.version != nullptr, isRead) << row.name;
        // A refused body has no expected text, so the null check keeps a null pointer out of the
        // string comparison.
        if (isRead && row.version != nullptr) {
            EXPECT_EQ(row.version, Text(version)) << row.name;
        }
    }
}

TEST(UpdateCheckTest, OnlyACompleteOkAnswerCounts)
{
    FakeHttpService service;
    // All rows but the endless one carry a valid version, so there only the status or the broken
    // transfer can be the reason for a refusal.
    struct Row
    {
        const char* name;
        Answer answer;
        bool isRead;
    } rows[] = {
        {"ok", {200, VersionXml("2.5.1.7")}, true},
        {"not found", {404, VersionXml("2.5.1.7")}, false},
        {"server error", {500, VersionXml("2.5.1.7")}, false},
        {"cut short", {200, VersionXml("2.5.1.7"), 0, 0, false, true}, false},
        {"endless", {200, "", 0, 0, true}, false},
    };
    Korvane::Platform::HttpClient client{Korvane::Platform::HttpClient::Settings()};
    for (const Row& row : rows) {
        service.Script("/version/", {row.answer});
        VersionNumbers version;
        EXPECT_EQ(row.isRead, FetchAnswerVersion(client, service.BaseUrl() + "version/xml/", version)) << row.name;
    }
}

TEST(UpdateCheckerTest, TheThreadFetchesAndAlwaysQueuesItsEvent)
{
    FakeHttpService service;
    Config config{std::string()};
    const UpdateRequest request = MakeUpdateRequest(config, 3);
    // The event comes in all three cases, also for an equal version and for a 404, so a receiver
    // has to ask IsNewer before it uses the version.
    struct Row
    {
        Answer answer;
        bool isNewer;
    } rows[] = {
        {{200, VersionXml("2.5.1.7")}, true},
        {{200, VersionXml("2.4.1.1133")}, false},
        {{404, VersionXml("2.5.1.7")}, false},
    };
    for (const Row& row : rows) {
        service.Script("/version/", {row.answer});
        wxEvtHandler handler;
        int events = 0;
        handler.Bind(KORVANE_UPDATE_CHECK_EVENT, [&events](UpdateChecker::Event& event) {
            EXPECT_EQ(0, event.GetId());
            ++events;
        });
        std::unique_ptr<UpdateChecker::Holder> check = UpdateChecker::Start(BaseOf(service), request, handler);
        ASSERT_TRUE(check);
        // The order matters: the thread queues its event before it ends, so after the wait the
        // event is there for ProcessPendingEvents. The handler then runs in the test's own thread,
        // which is why a plain int can count.
        const UpdateChecker::Thread& thread = check->Wait();
        handler.ProcessPendingEvents();
        EXPECT_EQ(1, events);
        EXPECT_EQ(row.isNewer, thread.IsNewer()) << row.answer.body;
        if (row.isNewer) {
            EXPECT_EQ("2.5.1.7", Text(thread.GetVersion()));
        }
    }
    const std::vector<KorvaneTest::Http::Exchange> exchanges = service.Exchanges();
    ASSERT_EQ(3u, exchanges.size());
    EXPECT_EQ("GET", exchanges[0].method);
    EXPECT_EQ("/version/xml/?compareVer=2.4.1.1133&uuid=" + request.uuid.utf8_string() + "&s=3", exchanges[0].target);
}

TEST(UpdateCheckerTest, DroppingTheCheckDoesNotWaitForAServerThatNeverAnswers)
{
    FakeHttpService service;
    Answer hang;
    // A minute of silence, so a holder that waited for the answer would overrun the bound below by
    // far.
    hang.delayMs = 60000;
    service.Script("/version/", {hang});
    wxEvtHandler handler;
    UpdateRequest request;
    request.uuid = "X";
    std::unique_ptr<UpdateChecker::Holder> check = UpdateChecker::Start(BaseOf(service), request, handler);
    // Makes sure the transfer is under way; a check dropped earlier would not show that a waiting
    // one can be broken off.
    ASSERT_TRUE(service.WaitForExchanges(1));
    const auto start = std::chrono::steady_clock::now();
    check.reset();
    // The transfer notices within libcurl's one-second progress rhythm; the bound leaves a loaded machine room.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
}
