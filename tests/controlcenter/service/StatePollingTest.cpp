// The polling thread against the scripted fake: which sequences of polled states give which events.

#include "AdapterTestSupport.h"
#include "FakeControlService.h"

#include <gtest/gtest.h>

#include <thread>

using namespace KorvaneTest;
using std::chrono::milliseconds;

namespace {

// The zero defaults describe a service with nothing to report, so a row names just the values it
// is about. The result is optional so that states and failures can stand in one list.
std::optional<kors__ServiceState> State(bool started, int64_t ruleSetTime = 0, uint64_t logSize = 0,
                                        int64_t errorTime = 0, int64_t warnTime = 0)
{
    kors__ServiceState state;
    state.isStarted = started;
    state.ruleSetTime = ruleSetTime;
    state.logSize = logSize;
    state.errorTime = errorTime;
    state.warnTime = warnTime;
    return state;
}

// An empty entry in a list of states makes that poll fail.
const std::optional<kors__ServiceState> kFails;

// Short names keep the table rows readable. The enum is unscoped, so its values convert to int and
// compare directly with the events the sink recorded.
enum : int
{
    E = ServiceAdapter::ID_LOG_NEW_ERROR,
    W = ServiceAdapter::ID_LOG_NEW_WARNING,
    L = ServiceAdapter::ID_LOG_SIZE_CHANGED,
    R = ServiceAdapter::ID_RULE_SET_CHANGED,
    S = ServiceAdapter::ID_STARTED_CHANGED,
    Up = ServiceAdapter::ID_CONNECTION_ESTABLISHED,
    Lost = ServiceAdapter::ID_CONNECTION_LOST,
    Failed = ServiceAdapter::ID_CONNECTION_FAILED
};

// Polls for about five seconds at the least before giving up. ASSERT_GE needs a void function and
// leaves only this one, so after a timeout the calling test still goes on to its own checks.
void WaitForPolls(const FakeControlService& fake, std::size_t polls)
{
    for (int i = 0; i < 1000 && fake.Requests("CheckState").size() < polls; ++i)
        std::this_thread::sleep_for(milliseconds(5));
    ASSERT_GE(fake.Requests("CheckState").size(), polls);
}

} // namespace

// Events come from comparing each state with what was known before. A time counts as new when it
// rises: 100, 50, 0, 20 gives one event for 100 and one for 20, because the 0 starts the
// comparison afresh. The log size counts on every change, so 5 then 2 gives two events. After
// three failures in a row the same rule-set time 10 is reported again, while a single failure
// leaves no trace.
TEST(StatePolling, SequencesOfPolledStatesGiveTheirEvents)
{
    struct Row
    {
        const char* name;
        std::vector<std::optional<kors__ServiceState>> states;
        std::vector<int> events;
        // With 7 known beforehand, a polled error time of 7 is not news and posts nothing.
        int64_t knownErrorTime;
    } rows[] = {
        {"running, empty log, no rule-set time", {State(true)}, {Up, S}, 0},
        {"everything at once, in order", {State(true, 5, 3, 7, 10)}, {Up, S, R, L, E, W}, 0},
        {"times the last run saw", {State(false, 0, 0, 7, 10)}, {Up, W}, 7},
        {"one failure between successes", {State(true), kFails, State(true)}, {Up, S}, 0},
        {"error time back, to 0, then up", {State(false, 0, 0, 100), State(false, 0, 0, 50), State(false, 0, 0, 0),
                                            State(false, 0, 0, 20)}, {Up, E, E}, 0},
        {"warning time the same way", {State(false, 0, 0, 0, 100), State(false, 0, 0, 0, 50), State(false),
                                       State(false, 0, 0, 0, 20)}, {Up, W, W}, 0},
        {"rule-set time back, to 0, then up", {State(false, 10), State(false, 5), State(false, 0), State(false, 3)},
         {Up, R, R}, 0},
        {"a shrinking log", {State(false, 0, 5), State(false, 0, 2)}, {Up, L, L}, 0},
        {"started and stopped", {State(true), State(false), State(true)}, {Up, S, S, S}, 0},
        {"reconnection reloads the rules", {State(false, 10), kFails, kFails, kFails, State(false, 10)},
         {Up, R, Lost, Up, R}, 0},
    };
    for (const Row& row : rows) {
        FakeControlService fake;
        fake.SetStates(row.states);
        TestSeams seams;
        RecordingSink sink;
        // The 9 is the warning time known beforehand, so 10 in the rows is new. The adapter is
        // declared last and therefore destroyed first, while the sink, seams and fake it uses
        // still exist.
        ServiceAdapter adapter(&sink, fake.WideEndpoint(), row.knownErrorTime, 9, seams.Settings(milliseconds(50)));
        // A request may be recorded before its events are posted. Waiting for two further polls
        // leaves time for the listed ones to be handled, and shows that repeating the last state
        // adds no event.
        WaitForPolls(fake, row.states.size() + 2);
        EXPECT_EQ(sink.Events(), row.events) << row.name;
        EXPECT_TRUE(adapter.IsConnected()) << row.name;
    }
}

TEST(StatePolling, ALostServiceIsRepolledTwiceAtOnceThenLostThenFailedEveryInterval)
{
    FakeControlService fake;
    fake.SetStates({State(true, 4), kFails});
    TestSeams seams;
    RecordingSink sink;
    const milliseconds interval(400);
    ServiceAdapter adapter(&sink, fake.WideEndpoint(), 0, 0, seams.Settings(interval));
    ASSERT_TRUE(sink.WaitFor(Failed, milliseconds(5000)));
    // Six events need six polls: the first gives Up, S and R, the next three fail and end in Lost,
    // and the fifth and sixth each give Failed.
    ASSERT_TRUE(sink.WaitForCount(6, milliseconds(5000)));
    std::vector<int> events = sink.Events();
    // Only the first six are compared, because the thread keeps polling and may have added more by
    // now.
    EXPECT_EQ(std::vector<int>(events.begin(), events.begin() + 6), (std::vector<int>{Up, S, R, Lost, Failed, Failed}));
    EXPECT_FALSE(adapter.IsConnected());
    EXPECT_TRUE(adapter.IsStarted()) << "the last state seen stays";

    const std::vector<FakeControlService::Request> polls = fake.Requests("CheckState");
    ASSERT_GE(polls.size(), 6u);
    // The first failure after an interval; the two re-polls at once; then the interval again.
    EXPECT_GE(polls[1].at - polls[0].at, interval - milliseconds(20));
    EXPECT_LT(polls[3].at - polls[1].at, interval / 2);
    EXPECT_GE(polls[4].at - polls[3].at, interval - milliseconds(20));
    EXPECT_GE(polls[5].at - polls[4].at, interval - milliseconds(20));
    const std::vector<Clock::time_point> times = sink.Times();
    // The fourth event is Lost, and polls[1] is the first failing poll.
    EXPECT_LT(times[3] - polls[1].at, interval / 2) << "lost right after the third failure";
}

// Lost needs an earlier connection, so here each failure gives Failed. There are no quick re-polls
// either: neighbouring events lie at least 130 ms apart.
TEST(StatePolling, AServiceStoppedFromTheStartFailsEveryIntervalAndIsNeverLost)
{
    TestSeams seams;
    RecordingSink sink;
    const milliseconds interval(150);
    ServiceAdapter adapter(&sink, ClosedEndpoint(), 0, 0, seams.Settings(interval));
    ASSERT_TRUE(sink.WaitForCount(4, milliseconds(5000)));
    const std::vector<int> events = sink.Events();
    EXPECT_EQ(std::vector<int>(events.begin(), events.begin() + 4), (std::vector<int>(4, Failed)));
    const std::vector<Clock::time_point> times = sink.Times();
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_GE(times[i] - times[i - 1], interval - milliseconds(20));
    EXPECT_TRUE(seams.errors.m_texts.empty()) << "a failed poll is never shown";
}

TEST(StatePolling, ASuccessfulStartPollsAtOnce)
{
    FakeControlService fake;
    fake.SetStates({State(false), State(true)});
    TestSeams seams;
    RecordingSink sink;
    // With a minute between regular polls, a second poll within the test's limits can only come
    // from Start.
    ServiceAdapter adapter(&sink, fake.WideEndpoint(), 0, 0, seams.Settings(milliseconds(60000)));
    // The first poll has to use up State(false) before Start is called; otherwise the poll made by
    // Start would get it and S would not come in time.
    ASSERT_TRUE(sink.WaitForCount(1, milliseconds(3000)));
    const Clock::time_point start = Clock::now();
    EXPECT_TRUE(adapter.Start());
    ASSERT_TRUE(sink.WaitFor(S, milliseconds(3000)));
    EXPECT_LT(Clock::now() - start, milliseconds(2000));
    EXPECT_TRUE(adapter.IsStarted());
    EXPECT_EQ(sink.Events(), (std::vector<int>{Up, S}));
}

TEST(StatePolling, AfterResetOnlyTheNewAdapterPosts)
{
    TestSeams seams;
    RecordingSink oldSink;
    RecordingSink newSink;
    FakeControlService fake;
    ServiceAdapter adapter(&oldSink, ClosedEndpoint(), 0, 0, seams.Settings(milliseconds(30)));
    ASSERT_TRUE(oldSink.WaitForCount(1, milliseconds(3000)));
    adapter.Reset(&newSink, fake.WideEndpoint(), 0, 0);
    // Counted once Reset has returned. The 150 ms pause below covers five of the old 30 ms
    // intervals, so a poller still running against the closed endpoint would raise this number.
    const std::size_t posted = oldSink.Events().size();
    ASSERT_TRUE(newSink.WaitForCount(1, milliseconds(3000)));
    std::this_thread::sleep_for(milliseconds(150));
    EXPECT_EQ(oldSink.Events().size(), posted);
    EXPECT_EQ(newSink.Events(), (std::vector<int>{Up}));
    EXPECT_EQ(adapter.GetEndpoint(), fake.WideEndpoint());
}
