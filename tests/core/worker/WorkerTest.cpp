/*
 * Tests the worker beneath the server: rule changes handed to its updating thread, the tables of
 * active rules, endpoints and tunnels, and the end of its threads. A call such as UpdateRule
 * returns the outcome of its own change, either as a bool or as an exception rethrown to the
 * caller. Where the fakes open no real input or tunnel, the tests insert entries into the tables
 * directly, under the lock that guards each table, and then check them through the public calls.
 */
#include "../engine/EngineTestSupport.h"
#include "WorkerTestSupport.h"

#include "engine/worker/AcceptHandler.h"
#include "engine/worker/WorkerImplementation.h"

#include <Korvane/Acceptor.h>
#include <Korvane/Exceptions.h>
#include <Korvane/RuleSet.h>

#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace KorvaneTest {
namespace {

using namespace Korvane;

// The internals reference points into the worker, so it must not be used once a test has reset or
// replaced that worker.
class Worker : public ::testing::Test
{
protected:
    FakeServices services;
    std::unique_ptr<ServerWorker> worker{new ServerWorker(Server())};
    ServerWorker::Implementation& internals = worker->GetImplementation();
};

TEST_F(Worker, EmptyWorkerRunsItsThreadsAndStopsWithoutWaitingForAPeriod)
{
    // The fixture's worker is ended before the log capture begins, so the counts below cover the
    // threads of the new worker alone.
    worker.reset();
    LogCapture log;
    worker.reset(new ServerWorker(Server()));
    EXPECT_EQ(0u, worker->GetTunnelsNumber());
    EXPECT_EQ(0u, worker->GetOpenedEndpointsNumber());
    EXPECT_TRUE(FinishesWithin(std::chrono::seconds(5), [this] { worker.reset(); }));
    for (const char* line : {"Started reactor events thread.", "Started updating thread.",
                             "Reactor events thread completed.", "Updating thread completed."})
        EXPECT_EQ(1u, log.Count(line)) << line;
    // One of each per data thread.
    for (const char* line : {"Started proactor events thread.", "Proactor events thread completed."})
        EXPECT_EQ(std::size_t(Io::GetDataThreadCount()), log.Count(line)) << line;
}

// Many callers at once: each gets the outcome of its own rule, never another's.
TEST_F(Worker, ServesConcurrentCallersOneAtATimeEachWithItsOwnOutcome)
{
    // The change is stored as a function, not as a rule, so each call builds a new rule and
    // concurrent callers never share a UUID.
    struct Case
    {
        std::function<bool(ServerWorker&)> update;
        bool result;
        std::string error;
    };
    // The outcomes differ on purpose, so a mixed-up answer is noticed: a disabled rule succeeds
    // although it has an input, an enabled one whose input does not open returns false, and so
    // does a service rule without services. The last case throws something without a message,
    // which reaches the caller as false with no text.
    const std::vector<Case> cases = {
        {[](ServerWorker& w) { return w.UpdateRule(MakeTunnelRule()); }, true, ""},
        {[](ServerWorker& w) { return w.UpdateRule(MakeTunnelRule(false, 1)); }, true, ""},
        {[](ServerWorker& w) { return w.UpdateRule(MakeTunnelRule(true, 1)); }, false, ""},
        {[](ServerWorker& w) { return w.UpdateRule(MakeServiceRule(L"count", 0)); }, false, ""},
        {[](ServerWorker& w) { return w.UpdateRule(MakeServiceRule(L"start-local")); }, false, "start refused"},
        {[](ServerWorker& w) { return w.UpdateRule(MakeServiceRule(L"start-std")); }, false, "start broke"},
        {[](ServerWorker& w) { return w.UpdateRule(MakeServiceRule(L"start-int")); }, false, ""},
    };
    std::vector<std::thread> callers;
    std::atomic<int> mismatches{0};
    std::atomic<int> plainErrors{0};
    // Five rounds of seven cases make 35 threads calling at once.
    for (int round = 0; round < 5; ++round) {
        for (const Case& c : cases) {
            callers.emplace_back([&, c] {
                // Stays false when the update throws, which is why the throwing cases expect false
                // together with their text.
                bool result = false;
                const Thrown thrown = ThrownBy([&] { result = c.update(*worker); });
                if (result != c.result || thrown.text != c.error)
                    ++mismatches;
                if (!thrown.text.empty() && thrown.isPlainLocal)
                    ++plainErrors;
            });
        }
    }
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(0, mismatches.load());
    // Two of the cases throw with a text, start-local and start-std, and each runs five times,
    // which makes 10.
    EXPECT_EQ(10, plainErrors.load()) << "the caller gets LocalException, not the update's class";
}

TEST_F(Worker, AnUnknownErrorReportsFailureNotThePreviousResult)
{
    LogCapture log;
    // This success leaves true as the last result, so a failure that forgot to set its own would
    // be seen as true in the next call.
    ASSERT_TRUE(worker->UpdateRule(MakeServiceRule(L"count")));
    EXPECT_FALSE(worker->UpdateRule(MakeServiceRule(L"start-int")));
    EXPECT_EQ(1u, log.Count("Unknown system error occurred in tunnels updating thread."));
    EXPECT_TRUE(worker->UpdateRule(MakeTunnelRule())) << "the hand-off serves the next change";
}

TEST_F(Worker, ActivatesServiceRulesFirstAndReportsAnIncompleteRuleSet)
{
    LogCapture log;
    RuleSet rules;
    // The tunnel rule is appended first, so the order in the log cannot come from the order of
    // insertion.
    rules.Append(MakeTunnelRule());
    rules.Append(MakeServiceRule(L"count", 0));
    rules.Append(MakeServiceRule(L"count", 2));
    // The rule without services makes the whole result false but does not end the activation: the
    // rule after it still starts its two services.
    EXPECT_FALSE(worker->ActivateRuleSet(rules));
    EXPECT_EQ(2, FakeServices::starts.load());
    const std::vector<std::string> lines = log.Lines();
    // Index of the first line holding the text, or the number of lines if there is none. A missing
    // service line therefore fails the comparison below, since the line count is not less than any
    // index.
    const auto first = [&](const std::string& text) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(text) != std::string::npos)
                return i;
        return lines.size();
    };
    EXPECT_LT(first("Updating service rule"), first("Updating tunnel rule"));
    EXPECT_EQ(1u, log.Count("Service rule " + Ansi(rules.GetServices()[0].GetUuid()) + " is empty."));
    EXPECT_TRUE(worker->ActivateRuleSet(RuleSet()));
}

TEST_F(Worker, KeepsTheActiveListAcrossUpdatesAndDeletions)
{
    LogCapture log;
    TunnelRule rule = MakeTunnelRule();
    const std::string uuid = Ansi(rule.GetUuid());
    EXPECT_TRUE(worker->UpdateRule(rule));
    EXPECT_TRUE(worker->IsRuleEnabled(rule.GetUuid()));
    EXPECT_EQ(1u, log.Count("The new tunnel rule " + uuid + " has been inserted."));
    EXPECT_TRUE(worker->UpdateRule(rule)) << "the same UUID again replaces the rule";
    EXPECT_EQ(1u, log.Count("The tunnel rule " + uuid + " has been updated."));

    // Disabling is a successful update, so the result is true while IsRuleEnabled turns false.
    rule.Enable(false);
    EXPECT_TRUE(worker->UpdateRule(rule));
    EXPECT_FALSE(worker->IsRuleEnabled(rule.GetUuid()));

    rule.Enable(true);
    ASSERT_TRUE(worker->UpdateRule(rule));
    EXPECT_TRUE(worker->DeleteRule(rule.GetUuid()));
    EXPECT_FALSE(worker->IsRuleEnabled(rule.GetUuid()));
    EXPECT_EQ(1u, log.Count("The tunnel rule " + uuid + " has been removed from active list."));
    EXPECT_FALSE(worker->DeleteRule(rule.GetUuid()));
    EXPECT_EQ(1u, log.Count("Could not find rule " + uuid + " in active list."));
}

TEST_F(Worker, DeletingAServiceRuleStopsItsServicesOnce)
{
    LogCapture log;
    const ServiceRule rule = MakeServiceRule(L"count", 2);
    ASSERT_TRUE(worker->UpdateRule(rule));
    EXPECT_TRUE(worker->IsRuleEnabled(rule.GetUuid()));
    EXPECT_TRUE(worker->DeleteRule(rule.GetUuid()));
    // One stop for each of the two services; a second stop of either would show as 3 or more.
    EXPECT_EQ(2, FakeServices::stops.load());
    EXPECT_FALSE(worker->IsRuleEnabled(rule.GetUuid()));
    EXPECT_EQ(1u, log.Count("The service rule " + Ansi(rule.GetUuid()) + " has been removed from active list."));
}

TEST_F(Worker, UpdatingAServiceRuleReplacesItsServicesAndADisabledOneMakesNone)
{
    LogCapture log;
    ServiceRule rule = MakeServiceRule(L"count");
    const std::string uuid = Ansi(rule.GetUuid());
    ASSERT_TRUE(worker->UpdateRule(rule));
    EXPECT_EQ(1u, log.Count("Could not find service rule " + uuid + " in active list, new rule will be inserted."));
    rule.Enable(false);
    EXPECT_TRUE(worker->UpdateRule(rule));
    EXPECT_EQ(1u, log.Count("Stopping services for rule " + uuid + "..."));
    EXPECT_FALSE(worker->IsRuleEnabled(rule.GetUuid()));
    EXPECT_EQ(1, FakeServices::starts.load()) << "a disabled rule creates no service";
}

// Watched by the reactor on a descriptor that never becomes ready.
class AddressAcceptor : public Acceptor
{
public:
    using Acceptor::Acceptor;
    ~AddressAcceptor() override { ::close(m_handle); }
    UniquePtr<Connection> Accept() override { return UniquePtr<Connection>(); }
    // The endpoint cannot be attached to, and Accept has no connection to give; the test needs
    // only the local address.
    bool TryToAttach() override { return false; }
    UniquePtr<EndpointAddress> GetLocalAddress() override { return UniquePtr<EndpointAddress>(new FakeAddress); }
    IoHandleInfo GetIoHandle() override { return IoHandleInfo{m_handle, IoHandleInfo::TYPE_OTHER}; }

private:
    // The counter starts at 0 and is never written, so the descriptor does not become readable;
    // the destructor closes it.
    int m_handle = ::eventfd(0, EFD_CLOEXEC);
};

// Opens an acceptor that has a local address, which is what the lookup of the real address reads.
class AcceptingAddress : public FakeAddress
{
public:
    UniquePtr<Acceptor> OpenForIncomingConnections(const RuleEndpoint& endpoint,
                                                   SharedPtr<const EndpointAddress> self) const override
    {
        return UniquePtr<Acceptor>(new AddressAcceptor(endpoint, self));
    }
};

TEST_F(Worker, FindsTheRealAddressOnlyOfAnOpenedEndpoint)
{
    const TunnelRule rule = MakeTunnelRule(true, 1);
    EXPECT_EQ("Could not find rule " + Ansi(rule.GetUuid()) + " in active list.",
              ThrownBy([&] { worker->GetRealOpenedEndpointAddress(rule.GetUuid(), L"input"); }).text);
    // The false result reports the unopened input only. The rule still enters the active list, so
    // the next lookup fails for want of endpoints and no longer for want of the rule.
    EXPECT_FALSE(worker->UpdateRule(rule)) << "no input opened";
    EXPECT_TRUE(worker->IsRuleEnabled(rule.GetUuid())) << "active whatever opened";
    const BasicString<wchar_t>& input = rule.GetInputs()[0].GetUuid();
    EXPECT_EQ("Rule has not any opened endpoints.",
              ThrownBy([&] { worker->GetRealOpenedEndpointAddress(rule.GetUuid(), input); }).text);

    // The endpoint is added by hand under the UUID of the rule's input, as the lookup finds it by
    // that key. The active entry is copied, extended and put back with replace instead of being
    // changed in place.
    RuleEndpoint endpoint;
    {
        std::unique_lock<std::shared_mutex> lock(internals.ruleLock);
        auto active = internals.ruleTable.find(rule.GetUuid());
        ServerWorker::ActiveRule withEndpoint = *active;
        withEndpoint.endpoints.insert(ServerWorker::OpenedEndpoint{
            input, internals.CreateAcceptHandler(endpoint, SharedPtr<const EndpointAddress>(new AcceptingAddress),
                                                 nullptr)});
        internals.ruleTable.replace(active, withEndpoint);
    }
    EXPECT_EQ(1u, worker->GetOpenedEndpointsNumber());
    EXPECT_EQ(std::wstring(L"fake://address"),
              worker->GetRealOpenedEndpointAddress(rule.GetUuid(), input)->GetResourceIdentifier().GetCStr());
    // Removing the rule takes its opened endpoint along, so the count goes from 1 back to 0.
    EXPECT_TRUE(worker->DeleteRule(rule.GetUuid()));
    EXPECT_EQ(0u, worker->GetOpenedEndpointsNumber());
}

// A tunnel that notes the thread it ends on.
class EndingTunnel : public Tunnel
{
public:
    EndingTunnel(Io::Proactor& proactor, std::atomic<int>& endedOnProactor)
        : m_proactor(proactor), m_endedOnProactor(endedOnProactor)
    {
    }
    ~EndingTunnel() override
    {
        // Counts only an end on the right thread; a tunnel destroyed elsewhere leaves the counter
        // short and fails the test.
        if (m_proactor.IsProactorThread())
            ++m_endedOnProactor;
    }
    Io::Proactor& GetProactor() const override { return m_proactor; }
    std::shared_ptr<TunnelBuffer> GetBuffer() const override { return nullptr; }

private:
    Io::Proactor& m_proactor;
    std::atomic<int>& m_endedOnProactor;
};

TEST_F(Worker, AnUpdateEndsOnlyTheFirstTunnelOfTheRuleAndStopEndsTheRestOnTheProactorThread)
{
    const TunnelRule rule = MakeTunnelRule();
    std::atomic<int> endedOnProactor{0};
    {
        std::unique_lock<std::shared_mutex> lock(internals.tunnelLock);
        // Both tunnels carry the same rule UUID and differ by id. The table holds the only lasting
        // reference to each, so removing an entry decides where its tunnel ends.
        for (uint64_t id : {1, 2})
            internals.tunnelTable.insert(ServerWorker::TunnelEntry{
                id, rule.GetUuid(), std::make_shared<EndingTunnel>(internals.proactors.Get(0), endedOnProactor)});
    }
    EXPECT_EQ(2u, worker->GetTunnelsNumber());
    ASSERT_TRUE(worker->UpdateRule(rule));
    EXPECT_EQ(1u, worker->GetTunnelsNumber());
    // The update hands the tunnel over to the proactor thread, so its end may come after
    // UpdateRule has returned.
    EXPECT_TRUE(WaitUntil([&] { return endedOnProactor.load() == 1; }));
    worker.reset();
    // One tunnel from the update and one from the stop. No wait is needed, because the stop has
    // joined the proactor thread by now.
    EXPECT_EQ(2, endedOnProactor.load());
}

} // namespace
} // namespace KorvaneTest
