/*
 * Checks the state that the Acceptor and Service base classes keep for their subclasses, using
 * minimal subclasses that do no real work. The acceptor test compares object addresses to see what
 * is shared rather than copied. The service test goes through one start and stop with debug
 * logging off and then on, and counts the captured lines.
 */
#include "EngineTestSupport.h"

#include <Korvane/Acceptor.h>
#include <Korvane/Log.h>
#include <Korvane/Service.h>

#include <gtest/gtest.h>

namespace KorvaneTest {
namespace {

using namespace Korvane;

// The test calls none of these overrides, so they return empty values and an invalid handle.
class TestAcceptor : public Acceptor
{
public:
    using Acceptor::Acceptor;
    UniquePtr<Connection> Accept() override { return UniquePtr<Connection>(); }
    bool TryToAttach() override { return false; }
    UniquePtr<EndpointAddress> GetLocalAddress() override { return UniquePtr<EndpointAddress>(); }
    IoHandleInfo GetIoHandle() override { return IoHandleInfo{-1, IoHandleInfo::TYPE_SOCKET}; }
};

// Each copy of the address is another holder of the same object; the last one frees it.
TEST(Acceptor, KeepsTheRuleEndpointAndSharesTheAddress)
{
    RuleEndpoint endpoint;
    FakeAddress* raw = new FakeAddress;
    SharedPtr<const EndpointAddress> address(raw);
    TestAcceptor acceptor(endpoint, address);
    // Equal addresses mean the acceptor refers to the caller's endpoint and holds no copy, so the
    // endpoint must outlive it.
    EXPECT_EQ(&endpoint, &acceptor.GetRuleEndpoint());
    SharedPtr<const EndpointAddress> first = acceptor.GetRuleEndpointAddress();
    SharedPtr<const EndpointAddress> second = acceptor.GetRuleEndpointAddress();
    EXPECT_EQ(raw, first.Get());
    EXPECT_EQ(raw, second.Get());
}

class TestService : public Service
{
public:
    using Service::Service;
    using Service::SetStarted;
    void Start() override { SetStarted(true); }
    void Stop() override { SetStarted(false); }
    void DoWork() override {}
};

TEST(Service, SetStartedChangesTheFlagAndLogsOnlyWithDebug)
{
    SharedPtr<ServiceRule> rule(new ServiceRule);
    ServiceRule::Service record{L"6F1C1F3A-0000-4000-8000-000000000001", L"Upnpc", L""};
    rule->GetServices().Append(record);
    SharedPtr<const ServiceRule> shared(rule);
    // Refers to the element inside the rule's own list, not to the local record, because the
    // identity check below compares addresses.
    const ServiceRule::Service& stored = shared->GetServices()[0];
    for (bool isDebugOn : {false, true}) {
        SCOPED_TRACE(isDebugOn);
        LogCapture log;
        if (!isDebugOn)
            GetLog().SetLevelRegistrationState(LEVEL_DEBUG, false);
        TestService service(shared, stored);
        EXPECT_FALSE(service.IsStarted());
        EXPECT_EQ(&stored, &service.GetService());
        service.Start();
        EXPECT_TRUE(service.IsStarted());
        service.Stop();
        EXPECT_FALSE(service.IsStarted());
        // The flag changes in both passes, but each message is expected once with debug on and not
        // at all with it off.
        const std::size_t lines = isDebugOn ? 1u : 0u;
        EXPECT_EQ(lines, log.Count("Upnpc service 6F1C1F3A-0000-4000-8000-000000000001: started."));
        EXPECT_EQ(lines, log.Count("Upnpc service 6F1C1F3A-0000-4000-8000-000000000001: stopped."));
    }
}

} // namespace
} // namespace KorvaneTest
