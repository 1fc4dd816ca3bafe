#include "AcceptFixture.h"
#include "HookedTcp.h"

#include "../engine/EngineTestSupport.h"

#include <Korvane/Exceptions.h>
#include <Korvane/Server.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace KorvaneTest {
namespace {

using namespace Korvane;

// Rules whose input runs `onAccept` on the reactor thread inside each accept event.
class AcceptEvent : public AcceptFixture
{
protected:
    ~AcceptEvent() override { StopServer(); }

    TunnelRule MakeHookedRule(unsigned long limit = 0)
    {
        TunnelRule rule = MakeRule({echo.Port()}, limit);
        rule.GetInputs().Remove(0);
        rule.GetInputs().Append(RuleEndpoint(L"hooked://127.0.0.1:0", true));
        return rule;
    }

    LogCapture log;
    std::function<void()> onAccept;
    HookedTcp hooked{[this] { onAccept(); }};
    std::atomic<bool> isHookDone{false};
};

TEST_F(AcceptEvent, DeletingTheRuleFromItsOwnAcceptEventReturns)
{
    const TunnelRule rule = MakeHookedRule();
    std::atomic<bool> isDeleted{false};
    onAccept = [this, &isDeleted, uuid = rule.GetUuid()] {
        isDeleted = Server().DeleteRule(uuid);
        isHookDone = true;
    };
    Start(rule);
    const int port = PortOf(rule);
    EXPECT_GE(Client(port), 0);
    EXPECT_TRUE(WaitUntil([this] { return isHookDone.load(); })) << "DeleteRule blocked the reactor thread";
    EXPECT_TRUE(isDeleted);
    EXPECT_FALSE(Server().IsRuleEnabled(rule.GetUuid()));
    EXPECT_TRUE(WaitUntil([this, port] { return Client(port) == -1; })) << "the acceptor closes after its event";
    StopServer();
}

// The rule reaches its limit while an update of it waits, holding the rule lock, for the reactor thread
// to close the rule's acceptor.
TEST_F(AcceptEvent, TheLimitReachedDuringAnUpdateOfTheRuleDoesNotDeadlock)
{
    const TunnelRule rule = MakeHookedRule(1);
    // Shared with a thread that a deadlock would leave behind.
    const auto isUpdated = std::make_shared<std::atomic<bool>>(false);
    onAccept = [this, rule, isUpdated] {
        if (isHookDone)
            return;
        std::thread([rule, isUpdated] {
            try {
                Server().UpdateRule(rule);
            } catch (const LocalException&) {
                // Returned all the same.
            }
            *isUpdated = true;
        }).detach();
        log.WaitFor("Updating tunnel rule " + Ansi(rule.GetUuid()));
        // The update now takes the rule lock and waits for this thread to leave the accept event.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        isHookDone = true;
    };
    Start(rule);
    EXPECT_GE(Client(PortOf(rule)), 0);
    EXPECT_TRUE(log.WaitFor("Rule " + Ansi(rule.GetUuid()) + " will be deleted as max connection number"));
    EXPECT_TRUE(WaitUntil([isUpdated] { return isUpdated->load(); })) << "the update never returned";
    StopServer();
}

} // namespace
} // namespace KorvaneTest
