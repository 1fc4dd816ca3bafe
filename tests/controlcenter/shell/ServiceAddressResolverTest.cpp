/*
 * Checks how adapter names and the router's external address become texts, using a real
 * ServiceAdapter that talks to a scripted fake service. The resolver answers some names itself and
 * gets the others through the adapter, but only while that is connected. The fake records the
 * requests it receives, so the tests can check both the answers and how often the service was
 * asked.
 */
#include "ServiceAddressResolver.h"

#include "FakeControlService.h"

#include <ServiceAdapter.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace KorvaneShell;
using KorvaneTest::FakeControlService;

namespace {

kors__NetworkAdapterInfo Adapter(const char* id, const char* ipAddress)
{
    kors__NetworkAdapterInfo info;
    info.id = id;
    info.name = std::string("name of ") + id;
    info.ipAddress = ipAddress;
    return info;
}

// The router's external and local addresses differ, so returning the wrong one would show. The
// adapter wlan0 is listed without an address, which is a different case from not being listed.
FakeControlService::Answers AdaptersAndRouter()
{
    FakeControlService::Answers answers;
    answers.adapters = {Adapter("all", "*"), Adapter("loopback", "127.0.0.1"), Adapter("eth0", "10.0.0.5"),
                        Adapter("wlan0", "")};
    answers.upnp.isDeviceExist = true;
    answers.upnp.externalIp = "198.51.100.2";
    answers.upnp.localIp = "10.0.0.5";
    return answers;
}

// Polls because the connection is made in the background. The state is read once more after the
// loop, so a connection made just at the limit of ten seconds still counts.
bool WaitUntilConnected(const ServiceAdapter& adapter)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!adapter.IsConnected() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return adapter.IsConnected();
}

} // namespace

TEST(ServiceAddressResolverTest, AsksTheServiceNothingWhileNotConnected)
{
    FakeControlService fake;
    fake.SetAnswers(AdaptersAndRouter());
    ServiceAdapter adapter(fake.WideEndpoint());   // requests only: never connected
    ServiceAddressResolver resolver(adapter);
    // The names all and loopback have fixed answers and match in any case, so they need no
    // connection.
    EXPECT_EQ(L"*", resolver.GetAdapterAddress(L"all"));
    EXPECT_EQ(L"*", resolver.GetAdapterAddress(L"ALL"));
    EXPECT_EQ(L"127.0.0.1", resolver.GetAdapterAddress(L"Loopback"));
    // The fake does list eth0 with an address; the unknown text therefore shows that the list was
    // not fetched.
    EXPECT_EQ(L"<unknown>", resolver.GetAdapterAddress(L"eth0"));
    EXPECT_EQ(L"<unknown>", resolver.GetUpnpExternalHost());
    EXPECT_TRUE(fake.Requests().empty());
}

TEST(ServiceAddressResolverTest, LooksAdaptersUpInTheServiceListAndTheRouterOnce)
{
    FakeControlService fake;
    fake.SetAnswers(AdaptersAndRouter());
    ServiceAdapter::Settings settings;
    settings.pollInterval = std::chrono::milliseconds(100);
    ServiceAdapter adapter(nullptr, fake.WideEndpoint(), 0, 0, settings);
    ASSERT_TRUE(WaitUntilConnected(adapter));
    ServiceAddressResolver resolver(adapter);
    EXPECT_EQ(L"10.0.0.5", resolver.GetAdapterAddress(L"eth0"));
    EXPECT_EQ(L"<unknown>", resolver.GetAdapterAddress(L"wlan0"));
    EXPECT_EQ(L"<unknown>", resolver.GetAdapterAddress(L"eth9"));
    EXPECT_EQ(L"<unknown>", resolver.GetAdapterAddress(L"ETH0"));
    // One list served all four lookups, including the three that found no address. Names from the
    // list match only in their exact case, unlike the two built-in ones, so ETH0 is not eth0.
    EXPECT_EQ(1u, fake.Requests("GetNetworkAdapters").size());

    EXPECT_EQ(L"198.51.100.2", resolver.GetUpnpExternalHost());
    EXPECT_EQ(L"198.51.100.2", resolver.GetUpnpExternalHost());
    EXPECT_EQ(1u, fake.Requests("GetUpnpStatus").size());
}

// A failed lookup has to be remembered too. If only a found address were kept, each further text
// with a router address would send another request.
TEST(ServiceAddressResolverTest, ARouterWithoutAnExternalAddressIsAskedOnce)
{
    FakeControlService fake;
    FakeControlService::Answers answers;
    answers.upnp.isDeviceExist = false;
    fake.SetAnswers(answers);
    ServiceAdapter::Settings settings;
    settings.pollInterval = std::chrono::milliseconds(100);
    ServiceAdapter adapter(nullptr, fake.WideEndpoint(), 0, 0, settings);
    ASSERT_TRUE(WaitUntilConnected(adapter));
    ServiceAddressResolver resolver(adapter);
    EXPECT_EQ(L"<unknown>", resolver.GetUpnpExternalHost());
    EXPECT_EQ(L"<unknown>", resolver.GetUpnpExternalHost());
    EXPECT_EQ(1u, fake.Requests("GetUpnpStatus").size());
}
