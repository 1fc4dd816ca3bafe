/*
 * Checks how a rule's destinations are put in order by ping time, with scripted outcomes in place
 * of real ICMP. A typical test fills the static table of FakePinger, builds a rule whose UUIDs are
 * the original positions, starts a DestinationPingFilter on it and polls the order under the mutex
 * that it shares with the filter. The outcomes go in before the filter is built, because pinging
 * runs on a thread of its own. PingDestination is also called directly, and one last test pings
 * the loopback address.
 */
#include "ping/DestinationPingFilter.h"
#include "ping/IcmpPinger.h"

#include "EngineTestSupport.h"

#include <Korvane/Rules.h>
#include <Korvane/Sync.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

using namespace Korvane;
using namespace Korvane::Mods::Inet;

namespace {

// Answers each address with the outcome the test set for it; unknown addresses time out.
class FakePinger : public Pinger
{
public:
    // Static, because the factory creates the pingers and a test has no hold on those objects; the
    // mutex is needed since the pinging thread reads the table while a test may write to it.
    static std::mutex mutex;
    static std::map<std::string, PingOutcome> outcomes;

    PingOutcome Ping(const sockaddr_in& address) override
    {
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text));
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = outcomes.find(text);
        return found != outcomes.end() ? found->second : PingOutcome{PingOutcome::TIMED_OUT, 0, ETIMEDOUT};
    }
};

std::mutex FakePinger::mutex;
std::map<std::string, PingOutcome> FakePinger::outcomes;

PingOutcome After(uint32_t milliseconds)
{
    return PingOutcome{PingOutcome::ANSWERED, milliseconds, 0};
}

class PingFilterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        {
            // The table outlives each test, so outcomes left by an earlier one are dropped before
            // the factory is set.
            std::lock_guard<std::mutex> lock(FakePinger::mutex);
            FakePinger::outcomes.clear();
        }
        Testing::SetPingerFactory([] { return std::unique_ptr<Pinger>(new FakePinger()); });
        Testing::SetPingPeriods(std::chrono::milliseconds(10), std::chrono::hours(1));
    }

    void TearDown() override
    {
        // The factory and the periods are global to the process; an empty factory and the longer
        // periods are set so that the fake does not reach into later tests.
        Testing::SetPingerFactory(PingerFactory());
        Testing::SetPingPeriods(std::chrono::seconds(15), std::chrono::seconds(300));
    }

    static void Answer(const std::string& address, PingOutcome outcome)
    {
        std::lock_guard<std::mutex> lock(FakePinger::mutex);
        FakePinger::outcomes[address] = outcome;
    }

    // A rule whose destinations are named by their identifiers; each destination's UUID is its index.
    static SharedPtr<TunnelRule> MakeRule(const std::vector<std::wstring>& identifiers)
    {
        SharedPtr<TunnelRule> rule(new TunnelRule());
        for (std::size_t i = 0; i < identifiers.size(); ++i) {
            // The UUID keeps the original position after a reorder, which lets Order show where a
            // destination came from.
            const BasicString<wchar_t> uuid(std::to_wstring(i).c_str());
            rule->GetDestinations().Append(RuleEndpoint(identifiers[i].c_str(), false, &uuid));
        }
        return rule;
    }

    // Joins the UUIDs in their present order, so "102" means that destination 1 now comes first,
    // then 0, then 2. One digit per destination keeps this readable for up to ten of them. The
    // mutex has to be the one given to the filter, which may be moving destinations at that
    // moment.
    static std::wstring Order(const SharedPtr<TunnelRule>& rule, RecursiveMutex& mutex)
    {
        Lock lock(mutex);
        std::wstring order;
        for (uint32_t i = 0; i < rule->GetDestinations().GetSize(); ++i)
            order += rule->GetDestinations()[i].GetUuid().GetCStr();
        return order;
    }

    static bool WaitForOrder(const SharedPtr<TunnelRule>& rule, RecursiveMutex& mutex, const std::wstring& expected)
    {
        // Up to 500 tries with 10 ms between them, so a wrong order fails after about five
        // seconds, and a right one returns at once.
        for (int i = 0; i < 500; ++i) {
            if (Order(rule, mutex) == expected)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    KorvaneTest::LogCapture log;
};

} // namespace

TEST_F(PingFilterTest, TheFastestDestinationComesFirstAndFailuresLast)
{
    Answer("127.0.0.11", After(20));
    Answer("127.0.0.12", After(5));
    // Destination 1 answers in 5 ms, destination 0 in 20 ms and destination 2 times out, hence
    // "102".
    SharedPtr<TunnelRule> rule = MakeRule({L"tcp://127.0.0.11:1", L"tcp://127.0.0.12:1", L"tcp://127.0.0.13:1"});
    SharedPtr<RecursiveMutex> mutex(new RecursiveMutex());
    {
        DestinationPingFilter filter(rule, mutex);
        EXPECT_TRUE(WaitForOrder(rule, *mutex, L"102"));
        EXPECT_TRUE(log.WaitFor("Destinations order has been changed, new order: 1, 0, 2."));
    }
    // Looked for after the inner scope has destroyed the only filter, which ends the thread.
    EXPECT_TRUE(log.WaitFor("Thread for destinations pinging stopped."));
}

TEST_F(PingFilterTest, EqualTimesKeepTheirOrderAndOtherDestinationsTheirPlaces)
{
    // Destinations 0 and 1 tie at 7 ms and keep their order, 3 takes 30 ms and 5 takes 2 ms. The
    // pipes stay at positions 2 and 4, which gives 5, 0, 2, 1, 4, 3.
    Answer("127.0.0.21", After(7));
    Answer("127.0.0.22", After(7));
    Answer("127.0.0.23", After(30));
    Answer("127.0.0.24", After(2));
    KorvaneTest::TempFolder pipes;
    setenv("KORVANE_PIPE_DIR", pipes.GetPath().c_str(), 1);
    SharedPtr<TunnelRule> rule = MakeRule({L"tcp://127.0.0.21:1", L"tcp://127.0.0.22:1", L"pipe://first",
                                           L"tcp://127.0.0.23:1", L"pipe://second", L"tcp://127.0.0.24:1"});
    SharedPtr<RecursiveMutex> mutex(new RecursiveMutex());
    DestinationPingFilter filter(rule, mutex);
    // The network destinations 0, 1, 3, 5 are ordered 5, 0, 1, 3 among positions 0, 1, 3, 5.
    EXPECT_TRUE(WaitForOrder(rule, *mutex, L"502143")) << Order(rule, *mutex);
}

TEST_F(PingFilterTest, OnlyNetworkDestinationsStartPingingAndFiltersShareOneThread)
{
    KorvaneTest::TempFolder pipes;
    setenv("KORVANE_PIPE_DIR", pipes.GetPath().c_str(), 1);
    SharedPtr<RecursiveMutex> mutex(new RecursiveMutex());
    {
        DestinationPingFilter pipesOnly(MakeRule({L"pipe://only"}), mutex);
        EXPECT_EQ(log.Count("Destinations pinging not started, rule "), 1u);
        EXPECT_EQ(log.Count("Thread for destinations pinging started."), 0u);
    }
    std::unique_ptr<DestinationPingFilter> first(new DestinationPingFilter(MakeRule({L"tcp://127.0.0.31:1"}), mutex));
    std::unique_ptr<DestinationPingFilter> second(new DestinationPingFilter(MakeRule({L"tcp://127.0.0.32:1"}), mutex));
    // Still one start after two filters; the stop must come with the second reset, not the first.
    // The counts are taken without waiting, so the last filter's destructor has to have logged the
    // stop before it returns.
    EXPECT_EQ(log.Count("Thread for destinations pinging started."), 1u);
    first.reset();
    EXPECT_EQ(log.Count("Thread for destinations pinging stopped."), 0u);
    second.reset();
    EXPECT_EQ(log.Count("Thread for destinations pinging stopped."), 1u);
}

TEST_F(PingFilterTest, ASplitDestinationTakesTheAverageAndAFailureCountsLongest)
{
    Answer("127.0.0.41", After(10));
    Answer("127.0.0.42", After(30));
    Answer("127.0.0.43", PingOutcome{PingOutcome::FAILED, 0, EPERM});
    FakePinger pinger;
    RuleEndpoint split(L"tcp://127.0.0.41:1", L"tcp://127.0.0.42:1", Endpoint::ACCEPTOR_NONE);
    // The two directions have different addresses, 10 ms and 30 ms, and (10 + 30) / 2 is 20.
    EXPECT_EQ(PingDestination(split, pinger), 20u);
    RuleEndpoint failing(L"tcp://127.0.0.43:1", false);
    EXPECT_EQ(PingDestination(failing, pinger), DestinationPingFilter::FAILED_PING);
    EXPECT_EQ(log.Count("Ping failed with the system error \"Operation not permitted (1), endpoint \""), 1u);
    RuleEndpoint silent(L"tcp://127.0.0.44:1", false);
    // A timeout yields the same value as a system error; just the log line tells them apart.
    EXPECT_EQ(PingDestination(silent, pinger), DestinationPingFilter::FAILED_PING);
    EXPECT_EQ(log.Count("Timeout of exceeded for ping address from the endpoint"), 1u);
}

TEST(IcmpPinger, PingsTheLoopbackWhenTheProcessMay)
{
    // A null pinger means the socket could not be opened, which depends on the rights of the
    // process, so the test is skipped and does not fail.
    std::unique_ptr<Pinger> pinger = OpenIcmpPinger();
    if (!pinger)
        GTEST_SKIP() << "this process may not open ICMP sockets";
    sockaddr_in loopback{};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(pinger->Ping(loopback).kind, PingOutcome::ANSWERED);
}
