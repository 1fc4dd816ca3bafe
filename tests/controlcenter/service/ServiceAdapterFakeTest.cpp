// The adapter against the scripted fake service: retries, time-outs, failures in the user's words and
// the special cases of single requests.

#include "AdapterTestSupport.h"
#include "FakeControlService.h"
#include "ServiceErrorTexts.h"

#include <Korvane/RuleSet.h>

#include <gtest/gtest.h>

#include <thread>

using namespace KorvaneTest;
using Reply = FakeControlService::Reply;
using std::chrono::milliseconds;

namespace {

// A set with exactly one rule, whose filter and destination sets are empty. It serves both as the
// caller's rule set and as an answer of the fake service, so in either role a size of 1 means it
// was read.
const char kRuleSet[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><RuleSet Version=\"2.1\"><TunnelRule Name=\"One\" IsEnabled=\"true\" "
    "ErrorsTreatment=\"error\" Uuid=\"8D4C2B1A-6E5F-4A3B-9C8D-7E6F5A4B0001\"><FilterSet/><InputSet><Endpoint "
    "Uuid=\"8D4C2B1A-6E5F-4A3B-9C8D-7E6F5A4C0001\"><CombinedAddress ResourceIdentifier=\"tcp://127.0.0.1:1\" "
    "IsAcceptor=\"true\"/></Endpoint></InputSet><DestinationSet/></TunnelRule></RuleSet>";

// Widens the text one char at a time, which is right only while kRuleSet stays pure ASCII. The 1
// taken off sizeof leaves out the terminating null.
Korvane::RuleSet OneRule()
{
    return Korvane::RuleSet(Korvane::WideString(std::wstring(kRuleSet, kRuleSet + sizeof kRuleSet - 1).c_str()));
}

} // namespace

TEST(ServiceAdapterFake, AConnectionFoundClosedIsTriedOnceMoreOnANewConnectionWithTheSameArguments)
{
    FakeControlService fake;
    // One scripted reply is used up by one request, so the second try gets the normal answer.
    fake.Script("ImportSslCertificateX509", Reply::Close);
    TestSeams seams;
    ServiceAdapter adapter(fake.WideEndpoint(), seams.Settings());
    // The bytes reach the fake as one field, "1 2 255", and the accented letter shows that the key
    // is read as UTF-8 on the other side.
    adapter.ImportSslCertificateX509({1, 2, 255}, "key é");
    const std::vector<FakeControlService::Request> requests = fake.Requests("ImportSslCertificateX509");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].fields, (std::vector<std::wstring>{L"1 2 255", L"key é"}));
    EXPECT_EQ(requests[1].fields, requests[0].fields);
    // The second try must not go out on the connection that was just closed.
    EXPECT_NE(requests[1].connection, requests[0].connection);
    EXPECT_TRUE(seams.errors.m_texts.empty());

    // Lists too are rebuilt for the second try.
    fake.Script("DeleteRules", Reply::Close);
    // The names are given as B, A but arrive as A, B: the adapter sends them sorted, and the
    // second try has the same order.
    EXPECT_TRUE(adapter.DeleteRules({L"B", L"A"}));
    const std::vector<FakeControlService::Request> deleted = fake.Requests("DeleteRules");
    ASSERT_EQ(deleted.size(), 2u);
    EXPECT_EQ(deleted[1].fields, (std::vector<std::wstring>{L"A", L"B"}));

    // Two closes in a row are a failure.
    fake.Script("Stop", Reply::Close);
    fake.Script("Stop", Reply::Close);
    EXPECT_FALSE(adapter.Stop());
    // Exactly two requests, so a second close ends the trying.
    EXPECT_EQ(fake.Requests("Stop").size(), 2u);
    ASSERT_EQ(seams.errors.m_texts.size(), 1u);
    EXPECT_EQ(seams.errors.m_texts[0].find(L"Server communication error: \""), 0u) << seams.errors.m_texts[0];
    // The code shown is the gSOAP status of the call; -1 is SOAP_EOF, a connection closed before
    // the answer.
    EXPECT_NE(seams.errors.m_texts[0].find(L"(code: -1)."), std::wstring::npos) << seams.errors.m_texts[0];
}

TEST(ServiceAdapterFake, ASilentServiceFailsTheRequestAfterItsLimitWithoutSendingItAgain)
{
    FakeControlService fake;
    // The fake takes the request but holds its answer back until Release.
    fake.Script("GetLogLevel", Reply::Silence);
    TestSeams seams;
    ServiceAdapter::Settings settings = seams.Settings();
    // Short enough for a test, and not a whole number of seconds, so the message has to show the
    // fraction: 600 ms becomes 0.6.
    settings.timeLimits.transfer = milliseconds(600);
    ServiceAdapter adapter(fake.WideEndpoint(), settings);
    const Clock::time_point start = Clock::now();
    // LOG_LEVEL_INFO is what the caller gets when the request fails, not something the service
    // said.
    EXPECT_EQ(adapter.GetLogLevel(), LOG_LEVEL_INFO);
    const Clock::duration took = Clock::now() - start;
    // The lower bound leaves 50 ms for inexact timers, the upper one is generous for a busy
    // machine. That the request wasn't repeated is shown by the count below, not by the time.
    EXPECT_GE(took, milliseconds(550));
    EXPECT_LT(took, milliseconds(3000));
    EXPECT_EQ(fake.Requests("GetLogLevel").size(), 1u);
    EXPECT_EQ(seams.errors.m_texts, (std::vector<std::wstring>{L"Korvane service did not answer within 0.6 seconds."}));

    // The late answer of the silent request is never read as the next one's.
    fake.Release();
    // LOG_LEVEL_WARN is the fake's normal answer and differs from the fallback above, so it proves
    // that a real answer was read this time.
    EXPECT_EQ(adapter.GetLogLevel(), LOG_LEVEL_WARN);
    EXPECT_EQ(seams.errors.m_texts.size(), 1u);
}

TEST(ServiceAdapterFake, DestroyingTheAdapterWaitsForAHungPollNoLongerThanItsLimit)
{
    FakeControlService fake;
    fake.Script("CheckState", Reply::Silence);
    TestSeams seams;
    ServiceAdapter::Settings settings = seams.Settings();
    // The polling thread has a limit of its own, apart from the transfer limit of the caller's
    // requests.
    settings.timeLimits.poll = milliseconds(800);
    RecordingSink sink;
    Clock::time_point start;
    {
        ServiceAdapter adapter(&sink, fake.WideEndpoint(), 0, 0, settings);
        // Waits up to about a second until the first poll has reached the fake. Without this the
        // adapter might be destroyed before its thread hangs, and the test would measure nothing.
        for (int i = 0; i < 200 && fake.Requests("CheckState").empty(); ++i)
            std::this_thread::sleep_for(milliseconds(5));
        ASSERT_EQ(fake.Requests("CheckState").size(), 1u);
        // Taken just before the closing brace destroys the adapter; the variable lives outside the
        // block so that the time can be checked afterwards.
        start = Clock::now();
    }
    // The 800 ms limit plus 500 ms for scheduling.
    EXPECT_LT(Clock::now() - start, milliseconds(800 + 500));
    EXPECT_TRUE(sink.Events().empty()) << "the sink is cut before the thread is joined";
}

TEST(ServiceAdapterFake, FailuresReachTheUserInTheirWordsAndTheCallerAsNeutralResults)
{
    TestSeams seams;
    {
        // Both adapters share the same seams, so the recorded errors have to be cleared before the
        // second one is used.
        ServiceAdapter closed(ClosedEndpoint(), seams.Settings());
        EXPECT_EQ(closed.GetLogLevel(), LOG_LEVEL_INFO);
        ASSERT_EQ(seams.errors.m_texts.size(), 1u);
        // 28 is gSOAP's SOAP_TCP_ERROR, the status of a refused connection.
        EXPECT_EQ(seams.errors.m_texts[0], ServiceErrorTexts::ConnectionFailure(28));
        // The first 44 characters end one letter into the second line, which shows that more text
        // follows the line break.
        EXPECT_EQ(seams.errors.m_texts[0].substr(0, 44), L"Could not connect to Korvane service (28).\nR");
    }

    FakeControlService fake;
    FakeControlService::Answers answers;
    // Holds control characters and format specifiers together. In the message the tab and line
    // break are gone, the two spaces stay, and %s and %1% come through unexpanded, so the text is
    // never used as a format.
    answers.faultText = "engine\tbusy\r\n  %s %1%";
    fake.SetAnswers(answers);
    fake.Script("Start", Reply::Fault);
    ServiceAdapter adapter(fake.WideEndpoint(), seams.Settings());
    seams.errors.m_texts.clear();
    EXPECT_FALSE(adapter.Start());
    EXPECT_EQ(seams.errors.m_texts, (std::vector<std::wstring>{
                                        L"Server communication error: \"SOAP 1.1 fault: SOAP-ENV:Server [no subcode]"
                                        L"\"enginebusy  %s %1%\"Detail: [no detail]\" (code: 2)."}));

    // A rule set the client cannot read leaves the caller's as it was.
    struct Row
    {
        const char* name;
        const char* ruleSet;
        const wchar_t* text;
    } rows[] = {
        {"not XML", "<RuleSet", L"Could not parse XML-string with rule set"},
        {"not a rule set", "<RuleSet Version=\"2.1\"><Nonsense/></RuleSet>", L"Passed XML-string has invalid format"},
    };
    for (const Row& row : rows) {
        answers.ruleSet = row.ruleSet;
        fake.SetAnswers(answers);
        // Starts with one rule, so the size of 1 checked afterwards means the failed read didn't
        // touch it.
        Korvane::RuleSet rules = OneRule();
        seams.errors.m_texts.clear();
        adapter.GetRuleSet(rules);
        EXPECT_EQ(rules.GetSize(), 1u) << row.name;
        ASSERT_EQ(seams.errors.m_texts.size(), 1u) << row.name;
        EXPECT_EQ(seams.errors.m_texts[0].find(row.text), 0u) << row.name;
    }
    answers.ruleSet = kRuleSet;
    fake.SetAnswers(answers);
    // Starts empty this time, so a size of 1 means the rule was loaded.
    Korvane::RuleSet rules;
    adapter.GetRuleSet(rules);
    EXPECT_EQ(rules.GetSize(), 1u);

    // The service's import error is shown as received, and the import counts as done.
    answers.importError = L"key does not match: %1% %s 中";
    fake.SetAnswers(answers);
    seams.errors.m_texts.clear();
    adapter.ImportSslCertificatePkcs12({7}, "pässword");
    EXPECT_EQ(seams.errors.m_texts, (std::vector<std::wstring>{L"key does not match: %1% %s 中"}));
    // Field 0 holds the certificate bytes and field 1 the password, which arrives with its
    // accented letter intact.
    EXPECT_EQ(fake.Requests("ImportSslCertificatePkcs12").back().fields[1], L"pässword");

    // Every changing request says whether it reached the service.
    fake.Script("EnableRules", Reply::Fault);
    fake.Script("DisableRules", Reply::Fault);
    fake.Script("UpdateRules", Reply::Fault);
    EXPECT_FALSE(adapter.EnableRules({L"A"}));
    EXPECT_FALSE(adapter.DisableRules({L"A"}));
    EXPECT_FALSE(adapter.UpdateRules(OneRule()));
    EXPECT_TRUE(adapter.UpdateRules(OneRule()));
}

TEST(ServiceAdapterFake, RequestsThatNeedNoAnswerSendNothing)
{
    FakeControlService fake;
    TestSeams seams;
    RecordingSink sink;
    // With a minute between polls, any further CheckState during the test must have been caused by
    // a request.
    ServiceAdapter adapter(&sink, fake.WideEndpoint(), 0, 0, seams.Settings(milliseconds(60000)));
    // The first event shows that the initial poll is over, so the wait for a second CheckState
    // starts from a known state.
    ASSERT_TRUE(sink.WaitForCount(1, milliseconds(3000)));

    // An empty rule set: no request, and no poll after it.
    EXPECT_TRUE(adapter.UpdateRules(Korvane::RuleSet()));
    // A change that went through polls at once.
    EXPECT_TRUE(adapter.EnableRules({L"C", L"A", L"B"}));
    // Allows about two seconds for the poll after EnableRules, far less than the minute until the
    // next regular one.
    for (int i = 0; i < 400 && fake.Requests("CheckState").size() < 2; ++i)
        std::this_thread::sleep_for(milliseconds(5));
    EXPECT_TRUE(adapter.DisableRules({L"B", L"A"}));
    EXPECT_TRUE(adapter.DeleteRules({L"Z", L"0"}));

    std::vector<std::string> operations;
    for (const FakeControlService::Request& request : fake.Requests()) {
        // Polls come from the adapter's own thread at moments the test doesn't control, so they
        // are left out of the compared order.
        if (request.operation != "CheckState")
            operations.push_back(request.operation);
    }
    // UpdateRules is absent, although the call with the empty set returned true.
    EXPECT_EQ(operations, (std::vector<std::string>{"EnableRules", "DisableRules", "DeleteRules"}));
    // No exact number, because the later changes may have polled as well.
    EXPECT_GE(fake.Requests("CheckState").size(), 2u);
    EXPECT_EQ(fake.Requests("EnableRules")[0].fields, (std::vector<std::wstring>{L"A", L"B", L"C"}));
    EXPECT_EQ(fake.Requests("DisableRules")[0].fields, (std::vector<std::wstring>{L"A", L"B"}));
    EXPECT_EQ(fake.Requests("DeleteRules")[0].fields, (std::vector<std::wstring>{L"0", L"Z"}));

    // The adapter list is asked for once unless a refresh is wanted.
    FakeControlService::Answers answers;
    kors__NetworkAdapterInfo all;
    all.id = "all";
    answers.adapters = {all};
    fake.SetAnswers(answers);
    std::vector<kors__NetworkAdapterInfo> adapters;
    adapter.GetNetworkAdapters(false, adapters);
    // Emptied so that the second call has to fill the list again from what the adapter kept.
    adapters.clear();
    adapter.GetNetworkAdapters(false, adapters);
    ASSERT_EQ(adapters.size(), 1u);
    EXPECT_EQ(adapters[0].id, "all");
    EXPECT_EQ(fake.Requests("GetNetworkAdapters").size(), 1u);
    adapter.GetNetworkAdapters(true, adapters);
    EXPECT_EQ(fake.Requests("GetNetworkAdapters").size(), 2u);
    EXPECT_TRUE(seams.errors.m_texts.empty());
}

TEST(ServiceAdapterFake, TheKeptExternalAddressIsNoneBeforeAnyAskAndEmptyAfterAFailedOne)
{
    FakeControlService fake;
    FakeControlService::Answers answers;
    answers.upnp.isDeviceExist = true;
    answers.upnp.externalIp = "203.0.113.7";
    // The two bytes at the end are é in UTF-8, so the wide result below shows the address being
    // decoded.
    answers.upnp.localIp = "192.168.1.\xC3\xA9";
    fake.SetAnswers(answers);
    TestSeams seams;
    ServiceAdapter adapter(fake.WideEndpoint(), seams.Settings());
    // No value at all means that nobody has asked yet; an empty string, as at the end of this
    // test, means that the last request gave no address.
    EXPECT_FALSE(adapter.GetCachedUpnpStatus().has_value());

    std::wstring external = L"before";
    std::wstring local = L"before";
    EXPECT_TRUE(adapter.GetUpnpStatus(external, local));
    EXPECT_EQ(external, L"203.0.113.7");
    EXPECT_EQ(local, L"192.168.1.é");
    EXPECT_EQ(adapter.GetCachedUpnpStatus(), std::optional<std::wstring>(L"203.0.113.7"));

    fake.Script("GetUpnpStatus", Reply::Fault);
    // The two places behave differently on failure: the caller's string stays as it was, while the
    // address kept in the adapter is replaced by an empty one.
    external = L"kept";
    EXPECT_FALSE(adapter.GetUpnpStatus(external, local));
    EXPECT_EQ(external, L"kept");
    EXPECT_EQ(adapter.GetCachedUpnpStatus(), std::optional<std::wstring>(L""));
}

TEST(ServiceAdapterFake, TheEndpointOnlyAdapterMigratesOnTheCallingThreadAndNeverPolls)
{
    FakeControlService fake;
    TestSeams seams;
    {
        ServiceAdapter adapter(fake.WideEndpoint(), seams.Settings(milliseconds(20)));
        EXPECT_TRUE(adapter.Migrate());
        // Ten times the poll interval, so an adapter that polled would have left CheckState
        // requests in the fake.
        std::this_thread::sleep_for(milliseconds(200));
        EXPECT_FALSE(adapter.IsConnected());
        EXPECT_EQ(adapter.GetEndpoint(), fake.WideEndpoint());
    }
    ASSERT_EQ(fake.Requests().size(), 1u);
    EXPECT_EQ(fake.Requests()[0].operation, "Migrate");
    // The wait indicator stays unused, as the request runs on the calling thread.
    EXPECT_TRUE(seams.indicator.m_texts.empty());

    ServiceAdapter closed(ClosedEndpoint(), seams.Settings());
    EXPECT_FALSE(closed.Migrate());
    EXPECT_EQ(seams.errors.m_texts, (std::vector<std::wstring>{ServiceErrorTexts::ConnectionFailure(28)}));
}
