/*
 * Checks the helpers that read and edit the listener lists on a tunnel rule's endpoints, and the
 * ones that look up its ping sorter filter and traffic log folder. Endpoint() makes an endpoint
 * from name and parameter pairs, TwoByTwo() joins such endpoints into a rule, and Names() turns a
 * list back into plain strings for comparison. Each test changes a rule or list in memory and
 * reads it again through the helpers.
 */
#include "RuleListeners.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Editors;

namespace {

Korvane::RuleEndpoint Endpoint(const std::vector<std::pair<std::wstring, std::wstring>>& listeners)
{
    Korvane::RuleEndpoint endpoint(L"tcp://127.0.0.1:80", false);
    for (const auto& listener : listeners) {
        Korvane::RuleEndpoint::ListenerInfo info;
        info.name = listener.first.c_str();
        info.param = listener.second.c_str();
        endpoint.GetPreListeners().Append(info);
    }
    return endpoint;
}

std::vector<std::wstring> Names(const Korvane::RuleEndpoint& endpoint)
{
    std::vector<std::wstring> names;
    for (unsigned int index = 0; index < endpoint.GetPreListeners().GetSize(); ++index)
        names.push_back(endpoint.GetPreListeners()[index].name.GetCStr());
    return names;
}

// The logger sits on the first input and the last destination, so both lists hold one endpoint
// with a listener and one without.
Korvane::TunnelRule TwoByTwo()
{
    Korvane::TunnelRule rule;
    rule.GetInputs().Append(Endpoint({{L"TrafficLogger/File", L"/var/tmp/in"}}));
    rule.GetInputs().Append(Endpoint({}));
    rule.GetDestinations().Append(Endpoint({}));
    rule.GetDestinations().Append(Endpoint({{L"TrafficLogger/File", L"/var/tmp/out"}}));
    return rule;
}

} // namespace

TEST(ListenerListTest, AddsOnceRemovesEveryCopyAndMatchesPrefixesExactly)
{
    // A/x is there twice: adding it again leaves 3 entries, adding C makes 4, and one removal
    // takes out both copies, leaving B and C in order.
    ListenerList listeners = Endpoint({{L"A/x", L"1"}, {L"B", L""}, {L"A/x", L"2"}}).GetPreListeners();
    AddListener(L"A/x", listeners);
    EXPECT_EQ(listeners.GetSize(), 3u);
    AddListener(L"C", listeners);
    ASSERT_EQ(listeners.GetSize(), 4u);
    EXPECT_TRUE(listeners[3].param.IsEmpty());
    EXPECT_TRUE(HasListenerWithPrefix(listeners, L"A/"));
    EXPECT_FALSE(HasListenerWithPrefix(listeners, L"a/"));
    RemoveListener(listeners, L"A/x");
    ASSERT_EQ(listeners.GetSize(), 2u);
    EXPECT_STREQ(listeners[0].name.GetCStr(), L"B");
    EXPECT_STREQ(listeners[1].name.GetCStr(), L"C");
    EXPECT_FALSE(HasListenerWithPrefix(listeners, L"A/"));
}

TEST(FtpTunnelTest, MarkingTwiceAddsEachNameOnceAndUnmarkingKeepsOtherListeners)
{
    Korvane::TunnelRule rule = TwoByTwo();
    EXPECT_FALSE(IsFtpTunnel(rule));
    SetFtpTunnel(rule, true);
    // The repeated call must leave the lists as they were; the names below appear once each.
    SetFtpTunnel(rule, true);
    EXPECT_TRUE(IsFtpTunnel(rule));
    using Names_ = std::vector<std::wstring>;
    EXPECT_EQ(Names(rule.GetInputs()[0]), (Names_{L"TrafficLogger/File", L"Tunnel/Ftp/Passive"}));
    EXPECT_EQ(Names(rule.GetInputs()[1]), (Names_{L"Tunnel/Ftp/Passive"}));
    EXPECT_EQ(Names(rule.GetDestinations()[0]), (Names_{L"Tunnel/Ftp/Active"}));
    EXPECT_EQ(Names(rule.GetDestinations()[1]), (Names_{L"TrafficLogger/File", L"Tunnel/Ftp/Active"}));

    SetFtpTunnel(rule, false);
    EXPECT_FALSE(IsFtpTunnel(rule));
    EXPECT_EQ(Names(rule.GetInputs()[0]), (Names_{L"TrafficLogger/File"}));
    EXPECT_EQ(Names(rule.GetDestinations()[1]), (Names_{L"TrafficLogger/File"}));
    EXPECT_EQ(TrafficLogFolder(rule.GetDestinations()[1]), L"/var/tmp/out");
}

TEST(FtpTunnelTest, AListenerOnADestinationAloneMakesAnFtpTunnel)
{
    Korvane::TunnelRule rule = TwoByTwo();
    // Renames the logger in place, so the inputs carry no FTP listener and one destination alone
    // decides.
    rule.GetDestinations()[1].GetPreListeners()[0].name = L"Tunnel/Ftp/Active";
    EXPECT_TRUE(IsFtpTunnel(rule));
    EXPECT_FALSE(HasEndpointWithListenerPrefix(L"Tunnel/Ftp/", rule.GetInputs()));
}

TEST(RuleFiltersTest, PingSorterAndTrafficLogFolder)
{
    Korvane::TunnelRule rule = TwoByTwo();
    EXPECT_FALSE(HasDestinationsPingSorter(rule));
    rule.GetFilters().Append(L"DestinationsSorter/Ping");
    EXPECT_TRUE(HasDestinationsPingSorter(rule));
    EXPECT_EQ(TrafficLogFolder(rule.GetInputs()[0]), L"/var/tmp/in");
    EXPECT_EQ(TrafficLogFolder(rule.GetInputs()[1]), L"");
    const Korvane::RuleEndpoint twoLoggers =
        Endpoint({{L"Other", L"/x"}, {L"TrafficLogger/File", L"/first"}, {L"TrafficLogger/File", L"/second"}});
    // The entry named Other is passed over despite its parameter, and the first of the two loggers
    // wins.
    EXPECT_EQ(TrafficLogFolder(twoLoggers), L"/first");
}
