// The wait indicator of a running request: none for a short one, shown with the request's text and
// pulsed for a long one; and the nested request a handler may start while it pulses.

#include "AdapterTestSupport.h"
#include "FakeControlService.h"

#include <gtest/gtest.h>

using namespace KorvaneTest;
using Reply = FakeControlService::Reply;
using std::chrono::milliseconds;

TEST(ServiceAdapterWait, AShortRequestShowsNothingAndALongOneIsShownWithItsTextAndPulsed)
{
    FakeControlService fake;
    TestSeams seams;
    ServiceAdapter adapter(fake.WideEndpoint(), seams.Settings());

    fake.Script("Start", Reply::Answer, milliseconds(200));
    Clock::time_point start = Clock::now();
    EXPECT_TRUE(adapter.Start());
    // A loaded machine may stretch the request past the quiet checks; only a quick one proves it.
    if (Clock::now() - start < milliseconds(220)) {
        EXPECT_TRUE(seams.indicator.m_texts.empty());
    }

    seams.indicator = RecordingIndicator();
    fake.Script("Stop", Reply::Answer, milliseconds(1000));
    start = Clock::now();
    EXPECT_TRUE(adapter.Stop());
    const Clock::time_point end = Clock::now();
    EXPECT_EQ(seams.indicator.m_texts, (std::vector<std::wstring>{L"Stopping Korvane, please wait..."}));
    EXPECT_GE(seams.indicator.m_shownAt - start, milliseconds(225));
    EXPECT_LT(seams.indicator.m_shownAt - start, milliseconds(600));
    // Every 25 ms while it runs: about 31 pulses in the 775 ms left.
    EXPECT_GE(seams.indicator.m_pulses, 10);
    EXPECT_LE(seams.indicator.m_pulses, (end - seams.indicator.m_shownAt) / milliseconds(25) + 1);
    EXPECT_EQ(seams.indicator.m_closes, 1);

    struct Row
    {
        const char* operation;
        std::function<void()> request;
    } rows[] = {
        {"SetLogLevel", [&] { adapter.SetLogLevel(LOG_LEVEL_ERROR); }},
        {"GetLogLevel", [&] { adapter.GetLogLevel(); }},
        {"GetNetworkAdapters", [&] {
             std::vector<kors__NetworkAdapterInfo> adapters;
             adapter.GetNetworkAdapters(true, adapters);
         }},
    };
    for (const Row& row : rows) {
        seams.indicator = RecordingIndicator();
        fake.Script(row.operation, Reply::Answer, milliseconds(400));
        row.request();
        EXPECT_EQ(seams.indicator.m_texts,
                  (std::vector<std::wstring>{L"Requesting current state information, please wait..."}))
            << row.operation;
    }
    EXPECT_TRUE(seams.errors.m_texts.empty());
}

namespace {

// A handler run while the indicator pulses starts a request of its own.
class NestingIndicator : public RecordingIndicator
{
public:
    void Pulse() override
    {
        RecordingIndicator::Pulse();
        if (adapter != nullptr && !nested) {
            nested = true;
            level = adapter->GetLogLevel();
        }
    }

    ServiceAdapter* adapter = nullptr;
    bool nested = false;
    kors__LogLevel level = LOG_LEVEL_DEBUG;
};

} // namespace

TEST(ServiceAdapterWait, ARequestStartedWhileAnotherPulsesWaitsForItsTurn)
{
    FakeControlService fake;
    fake.Script("GetSslCertificates", Reply::Answer, milliseconds(600));
    NestingIndicator indicator;
    RecordingErrors errors;
    ServiceAdapter::Settings settings;
    settings.waitIndicator = &indicator;
    settings.errorReporter = &errors;
    ServiceAdapter adapter(fake.WideEndpoint(), settings);
    indicator.adapter = &adapter;
    std::vector<kors__SslCertificateShortInfo> certificates;
    adapter.GetSslCertificates(certificates);
    EXPECT_EQ(indicator.level, LOG_LEVEL_WARN);
    const std::vector<FakeControlService::Request> requests = fake.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].operation, "GetSslCertificates");
    EXPECT_EQ(requests[1].operation, "GetLogLevel");
    EXPECT_TRUE(errors.m_texts.empty());
}
