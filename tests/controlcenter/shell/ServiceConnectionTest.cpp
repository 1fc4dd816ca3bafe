// The service window's adapter keeper against the scripted fake: made on first use with the saved log
// times, kept while connected, renewed for a changed endpoint while not, never during a request's wait.

#include "Config.h"
#include "ServiceConnection.h"

#include "AdapterTestSupport.h"
#include "FakeControlService.h"

#include <gtest/gtest.h>

#include <thread>

using namespace KorvaneShell;
using namespace KorvaneTest;
using std::chrono::milliseconds;

namespace {

// Cuts each wide character to one byte, so it suits only plain ASCII text such as the endpoints
// used here.
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// The condition is tested before the clock, so one that already holds returns at once, and false
// comes only after a failed test past the ten seconds.
bool WaitUntil(const std::function<bool()>& condition)
{
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(milliseconds(10));
    }
    return true;
}

kors__ServiceState LogTimes(int64_t errorTime, int64_t warnTime)
{
    kors__ServiceState state;
    state.errorTime = errorTime;
    state.warnTime = warnTime;
    return state;
}

} // namespace

// The two fakes report different warning times, 7 and 9, which tells which of them the adapter is
// following. The saved error time needs more than 32 bits: cut to 32 it would read 5. It is also
// newer than what either fake reports, so it must survive the renewal unchanged.
TEST(ServiceConnectionTest, KeepsTheAdapterWhileConnectedAndRenewsItForAChangedEndpointWithTheSavedTimes)
{
    Config config("");
    config.WriteTime(Keys::kLastKnownLogError, 0x100000005LL);
    config.WriteTime(Keys::kLastKnownLogWarn, -1);
    std::unique_ptr<FakeControlService> first(new FakeControlService());
    // Error times older than the saved one are ignored, so the adapters' times show where they came from.
    first->SetStates({LogTimes(3, 7)});
    FakeControlService second;
    second.SetStates({LogTimes(5, 9)});
    std::string endpoint = first->Endpoint();
    RecordingSink sink;
    TestSeams seams;
    {
        // The endpoint is given as a function that reads the local variable, so a later assignment
        // is seen by the next Get. The enclosing block ends the connection's life before the last
        // check.
        ServiceConnection connection(sink, config, [&] { return endpoint; }, seams.Settings());
        ServiceAdapter& adapter = connection.Get();
        EXPECT_EQ(first->WideEndpoint(), adapter.GetEndpoint());
        EXPECT_EQ(0x100000005LL, adapter.GetLastKnownErrorTime()) << "the saved time, whole";
        ASSERT_TRUE(WaitUntil([&] { return adapter.IsConnected() && adapter.GetLastKnownWarnTime() == 7; }));

        endpoint = second.Endpoint();
        EXPECT_EQ(&adapter, &connection.Get());
        EXPECT_EQ(first->WideEndpoint(), connection.Get().GetEndpoint()) << "connected: kept";

        // Destroying the fake ends the connection, which is the condition under which Get may take
        // up the changed endpoint.
        first.reset();
        ASSERT_TRUE(WaitUntil([&] { return !adapter.IsConnected(); }));
        EXPECT_EQ(second.WideEndpoint(), connection.Get().GetEndpoint()) << "renewed in place";
        // The renewed adapter lives at the same address, so the reference taken at the start stays
        // usable for the checks below.
        EXPECT_EQ(&adapter, &connection.Get());
        EXPECT_EQ(0x100000005LL, config.ReadTime(Keys::kLastKnownLogError)) << "saved before the renewal";
        EXPECT_EQ(7, config.ReadTime(Keys::kLastKnownLogWarn));
        EXPECT_TRUE(WaitUntil([&] { return adapter.GetLastKnownWarnTime() == 9; })) << "the new endpoint answers";
        EXPECT_EQ(0x100000005LL, adapter.GetLastKnownErrorTime()) << "the new one was given the saved time";
        // Overwrites the 7 stored by the renewal, so the 9 expected after the block can only have
        // been written when the connection was destroyed.
        config.WriteTime(Keys::kLastKnownLogWarn, 0);
    }
    EXPECT_EQ(9, config.ReadTime(Keys::kLastKnownLogWarn)) << "saved when it goes";
}

// A handler run from inside a request's wait (the only place where the GUI thread runs while a request
// is out) must not free the adapter under that request.
TEST(ServiceConnectionTest, NeverRenewsTheAdapterWhileARequestWaits)
{
    // Stands in for a GUI handler that runs during the wait and asks for the adapter again. Each
    // pulse notes the endpoint it got, which would change if the adapter were renewed under the
    // request.
    class ReenteringIndicator : public RecordingIndicator
    {
    public:
        void Pulse() override
        {
            RecordingIndicator::Pulse();
            if (connection != nullptr)
                seen.push_back(connection->Get().GetEndpoint());
        }
        // Null turns the re-entry off, so that waits outside the tested request do not call Get.
        ServiceConnection* connection = nullptr;
        std::vector<std::wstring> seen;
    };

    Config config("");
    FakeControlService fake;
    fake.SetStates({std::nullopt});
    // The answer is held back for 600 ms so that the wait lasts long enough to pulse the
    // indicator.
    fake.Script("GetLogLevel", FakeControlService::Reply::Answer, milliseconds(600));
    std::string endpoint = fake.Endpoint();
    RecordingSink sink;
    RecordingErrors errors;
    ReenteringIndicator indicator;
    ServiceAdapter::Settings settings;
    settings.errorReporter = &errors;
    settings.waitIndicator = &indicator;
    settings.pollInterval = milliseconds(100);
    ServiceConnection connection(sink, config, [&] { return endpoint; }, settings);
    ServiceAdapter& adapter = connection.Get();
    // The adapter must be known to be unconnected first. While connected it would be kept anyway,
    // and the test would not show that the waiting request is what protects it.
    ASSERT_TRUE(sink.WaitFor(ServiceAdapter::ID_CONNECTION_FAILED, milliseconds(5000)));

    endpoint = Narrow(ClosedEndpoint());
    indicator.connection = &connection;
    EXPECT_FALSE(connection.IsWaiting());
    EXPECT_EQ(LOG_LEVEL_WARN, adapter.GetLogLevel()) << "the request ended on the adapter it started on";
    // Without at least one pulse the loop below would check nothing and still pass.
    ASSERT_FALSE(indicator.seen.empty());
    for (const std::wstring& seen : indicator.seen)
        EXPECT_EQ(fake.WideEndpoint(), seen);
    EXPECT_FALSE(connection.IsWaiting());
    EXPECT_EQ(1, indicator.m_closes) << "the wait reached the window's indicator";

    indicator.connection = nullptr;
    EXPECT_EQ(std::wstring(endpoint.begin(), endpoint.end()), connection.Get().GetEndpoint())
        << "after the request the changed endpoint is taken";
}
