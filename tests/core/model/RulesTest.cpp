#include <Korvane/Filter.h>
#include <Korvane/RuleSet.h>
#include <Korvane/Rules.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

using namespace Korvane;

namespace {

std::wstring Text(const WideString& text)
{
    return text.GetCStr();
}

TunnelRule MakeTunnelRule(uint32_t inputs, uint32_t destinations)
{
    TunnelRule rule;
    rule.SetName(L"rule");
    rule.Enable(false);
    rule.SetErrorsTreatment(Rule::ERRORS_TREATMENT_WARN);
    rule.SetAcceptedConnectionsLimit(7);
    rule.GetFilters().Append(L"DestinationsSorter/Ping");
    for (uint32_t i = 0; i < inputs; ++i) {
        RuleEndpoint input((L"tcp://*:" + std::to_wstring(1000 + i)).c_str(), true);
        input.GetPreListeners().Append(RuleEndpoint::ListenerInfo{L"TrafficLogger/File", L"/dumps"});
        rule.GetInputs().Append(input);
    }
    for (uint32_t i = 0; i < destinations; ++i)
        rule.GetDestinations().Append(RuleEndpoint((L"tcp://h:" + std::to_wstring(2000 + i)).c_str(), false));
    return rule;
}

TEST(RulesTest, NewTunnelRuleDefaults)
{
    TunnelRule rule;
    EXPECT_TRUE(rule.IsEnabled());
    EXPECT_EQ(Rule::ERRORS_TREATMENT_ERROR, rule.GetErrorsTreatment());
    EXPECT_EQ(36u, rule.GetUuid().GetLength());
    EXPECT_TRUE(rule.GetName().IsEmpty());
    EXPECT_EQ(0u, rule.GetInputs().GetSize());
    EXPECT_EQ(0u, rule.GetDestinations().GetSize());
    EXPECT_EQ(0u, rule.GetFilters().GetSize());
    EXPECT_EQ(0ul, rule.GetAcceptedConnectionsLimit());
    EXPECT_EQ(L"u", Text(TunnelRule(L"u").GetUuid()));
}

TEST(RulesTest, TunnelRuleMakeCopyRenewsEveryIdentity)
{
    const TunnelRule source = MakeTunnelRule(2, 3);
    const TunnelRule copy = source.MakeCopy();

    std::set<std::wstring> uuids = {Text(source.GetUuid())};
    for (uint32_t i = 0; i < 2; ++i)
        uuids.insert(Text(source.GetInputs()[i].GetUuid()));
    for (uint32_t i = 0; i < 3; ++i)
        uuids.insert(Text(source.GetDestinations()[i].GetUuid()));

    std::set<std::wstring> copyUuids = {Text(copy.GetUuid())};
    for (uint32_t i = 0; i < 2; ++i) {
        copyUuids.insert(Text(copy.GetInputs()[i].GetUuid()));
        EXPECT_EQ(Text(source.GetInputs()[i].GetCombinedResourceIdentifier()),
                  Text(copy.GetInputs()[i].GetCombinedResourceIdentifier()));
        ASSERT_EQ(1u, copy.GetInputs()[i].GetPreListeners().GetSize());
        EXPECT_EQ(L"TrafficLogger/File", Text(copy.GetInputs()[i].GetPreListeners()[0].name));
    }
    for (uint32_t i = 0; i < 3; ++i) {
        copyUuids.insert(Text(copy.GetDestinations()[i].GetUuid()));
        EXPECT_EQ(Text(source.GetDestinations()[i].GetCombinedResourceIdentifier()),
                  Text(copy.GetDestinations()[i].GetCombinedResourceIdentifier()));
    }
    EXPECT_EQ(6u, uuids.size());
    EXPECT_EQ(6u, copyUuids.size());
    for (const std::wstring& uuid : copyUuids)
        EXPECT_EQ(0u, uuids.count(uuid));

    EXPECT_EQ(L"rule", Text(copy.GetName()));
    EXPECT_FALSE(copy.IsEnabled());
    EXPECT_EQ(Rule::ERRORS_TREATMENT_WARN, copy.GetErrorsTreatment());
    EXPECT_EQ(7ul, copy.GetAcceptedConnectionsLimit());
    EXPECT_EQ(1u, copy.GetFilters().GetSize());

    // A plain copy is the same rule.
    const TunnelRule same(source);
    EXPECT_EQ(Text(source.GetUuid()), Text(same.GetUuid()));
    EXPECT_EQ(Text(source.GetInputs()[1].GetUuid()), Text(same.GetInputs()[1].GetUuid()));
}

TEST(RulesTest, ServiceRuleMakeCopyKeepsRecordUuids)
{
    ServiceRule source;
    source.GetServices().Append(ServiceRule::Service{L"RECORD", L"Upnpc", L"param"});
    const ServiceRule copy = source.MakeCopy();
    EXPECT_NE(Text(source.GetUuid()), Text(copy.GetUuid()));
    ASSERT_EQ(1u, copy.GetServices().GetSize());
    EXPECT_EQ(L"RECORD", Text(copy.GetServices()[0].uuid));
    EXPECT_EQ(L"param", Text(copy.GetServices()[0].param));
}

TEST(RulesTest, RuleSetHoldsBothLists)
{
    RuleSet set;
    set.Append(ServiceRule());
    set.Append(ServiceRule());
    for (int i = 0; i < 3; ++i)
        set.Append(MakeTunnelRule(1, 1));
    EXPECT_EQ(5u, set.GetSize());

    const RuleSet& alias = set;
    set = alias;
    EXPECT_EQ(5u, set.GetSize());
    EXPECT_EQ(1u, set.GetTunnels()[2].GetInputs().GetSize());

    RuleSet fromLists(set.GetServices(), set.GetTunnels());
    EXPECT_EQ(Text(set.GetTunnels()[0].GetUuid()), Text(fromLists.GetTunnels()[0].GetUuid()));

    try {
        set.GetTunnels()[3];
        ADD_FAILURE() << "no exception";
    } catch (const LogicalException& error) {
        EXPECT_STREQ(L"Could not extract item from the collection (index is not in the array bound).",
                     error.GetWhat());
    }
}

class ProbeFilter : public Filter
{
public:
    ProbeFilter(SharedPtr<TunnelRule> rule, SharedPtr<RecursiveMutex> mutex) : Filter(rule, mutex) {}

    using Filter::LockRule;

    std::promise<void> entered;
    std::promise<void> release;
    bool throwInChange = false;

protected:
    void ChangeRule(TunnelRule& rule) override
    {
        if (throwInChange)
            throw std::runtime_error("change failed");
        entered.set_value();
        release.get_future().wait();
        rule.SetName(L"changed");
    }
};

TEST(RulesTest, FilterChangesTheRuleUnderItsLock)
{
    SharedPtr<TunnelRule> rule(new TunnelRule());
    SharedPtr<RecursiveMutex> mutex(new RecursiveMutex());
    ProbeFilter filter(rule, mutex);

    std::thread changer([&] { filter.ScheduleRuleChange(); });
    filter.entered.get_future().wait();

    std::atomic<bool> locked(false);
    std::thread reader([&] {
        UniquePtr<Lock> lock = filter.LockRule();
        locked = true;
        EXPECT_EQ(L"changed", Text(filter.GetRule().GetName()));
    });
    // The reader must still be waiting while the change runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(locked);
    filter.release.set_value();
    changer.join();
    reader.join();
    EXPECT_TRUE(locked);
}

TEST(RulesTest, ThrowingChangeReleasesTheLock)
{
    SharedPtr<TunnelRule> rule(new TunnelRule());
    SharedPtr<RecursiveMutex> mutex(new RecursiveMutex());
    ProbeFilter filter(rule, mutex);
    filter.throwInChange = true;
    EXPECT_THROW(filter.ScheduleRuleChange(), std::runtime_error);

    std::thread other([&] { UniquePtr<Lock> lock = filter.LockRule(); });
    other.join();
}

} // namespace
