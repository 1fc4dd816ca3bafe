/*
 * Checks how an endpoint address turns its host, port and adapter into a socket address, and what
 * it keeps afterwards. GetAceInetAddr does this work on demand, even on a const address, and can
 * fill in an empty host as a side effect, so the order of calls matters. Tests on the FakeAdapters
 * fixture see a fixed adapter list, while the others use the machine's own network setup. The last
 * test reaches the same classes through the module's exported factories.
 */
#include <Korvane/Endpoint.h>
#include <Korvane/Exceptions.h>
#include <Korvane/Mods/Inet/ModuleExports.h>
#include <Korvane/Mods/Inet/TcpEndpointAddress.h>
#include <Korvane/Mods/Inet/Testing/NetworkAdapterLister.h>
#include <Korvane/Mods/Inet/UdpEndpointAddress.h>
#include <Korvane/Testing/ModuleBindings.h>

#include <ace/INET_Addr.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

using namespace Korvane;
using namespace Korvane::Mods::Inet;

namespace {

std::wstring Text(const BasicString<wchar_t>& text)
{
    return text.GetCStr();
}

std::string Dotted(const ACE_INET_Addr& address)
{
    char text[INET_ADDRSTRLEN] = {};
    address.get_host_addr(text, sizeof text);
    return std::string(text) + ":" + std::to_string(address.get_port_number());
}

// The resolved address as "ip:port", or the failure text.
std::string ResolutionOutcome(const wchar_t* identifier)
{
    try {
        const TcpEndpointAddress address(identifier, nullptr);
        return Dotted(address.GetAceInetAddr());
    } catch (const LocalException& failure) {
        return "failure: " + std::string(ConvertString(failure.GetWhat()).GetCStr());
    }
}

class FakeAdapters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Mods::Inet::Testing::SetNetworkAdapterLister([] {
            return std::vector<NetworkAdapter>{
                {"eth0", {"10.0.0.5", "10.0.0.6"}}, {"wlan0", {}}, {"down0", {"0.0.0.0"}}, {"eth0", {"10.9.9.9"}}};
        });
    }
    // The lister is shared state that outlives the fixture. It is reset to an empty one so that
    // later tests, such as the SystemAdapters one, find the machine's real interfaces.
    void TearDown() override { Mods::Inet::Testing::SetNetworkAdapterLister(NetworkAdapterLister()); }
};

// The system's first non-loopback interface that is up and has an IPv4 address.
bool FindSystemInterface(std::string& name, std::string& ip)
{
    ifaddrs* interfaces = nullptr;
    // Nothing was allocated on failure, so there is nothing to free.
    if (getifaddrs(&interfaces) != 0)
        return false;
    // The loop ends once name is set, so the first match wins.
    for (const ifaddrs* entry = interfaces; entry != nullptr && name.empty(); entry = entry->ifa_next) {
        // ifa_addr can be null for an interface without an address, so it is tested before
        // sa_family is read.
        if ((entry->ifa_flags & IFF_LOOPBACK) != 0 || (entry->ifa_flags & IFF_UP) == 0 || entry->ifa_addr == nullptr ||
            entry->ifa_addr->sa_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof text);
        name = entry->ifa_name;
        ip = text;
    }
    // Name and address were copied into strings first, because ifa_name points into the list
    // released here.
    freeifaddrs(interfaces);
    return !name.empty();
}

} // namespace

TEST_F(FakeAdapters, AdapterAndHostDecideTheResolvedAddress)
{
    struct Row
    {
        const wchar_t* identifier;
        std::string outcome;
    } rows[] = {
        {L":80", "0.0.0.0:0"},
        {L"*:80", "0.0.0.0:80"},
        {L"*:*", "0.0.0.0:0"},
        {L"127.0.0.1:81", "127.0.0.1:81"},
        {L"localhost:82", "127.0.0.1:82"},
        {L"no-such-host.invalid:83", "0.0.0.0:0"},
        {L"*:84?adapter=ALL", "0.0.0.0:84"},
        {L"127.0.0.1:85?adapter=all", "127.0.0.1:85"},
        {L"*:86?adapter=loopback", "127.0.0.1:86"},
        {L"LOCALHOST:87?adapter=LoopBack", "127.0.0.1:87"},
        {L"127.0.0.1:88?adapter=loopback", "127.0.0.1:88"},
        {L"10.0.0.1:89?adapter=loopback", "failure: Network adapter has another IP address"},
        {L"*:90?adapter=eth0", "10.0.0.5:90"},
        {L"10.0.0.5:91?adapter=eth0", "10.0.0.5:91"},
        {L"10.0.0.6:92?adapter=eth0", "failure: Network adapter has another IP address"},
        {L"*:93?adapter=ETH0", "failure: Failed to find network adapter and get IP address"},
        {L"*:94?adapter=%7B4D36E972-E325-11CE-BFC1-08002BE10318%7D",
         "failure: Failed to find network adapter and get IP address"},
        {L"*:95?adapter=wlan0", "failure: Network adapter is inactive"},
        {L"*:96?adapter=down0", "failure: Network adapter is inactive"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ResolutionOutcome(row.identifier), row.outcome) << ConvertString(row.identifier).GetCStr();
}

TEST_F(FakeAdapters, FailedResolutionCachesNothing)
{
    bool isUp = false;
    // The lambda refers to the local isUp, so it must not be called once this body has ended;
    // TearDown removes it.
    Mods::Inet::Testing::SetNetworkAdapterLister([&isUp] {
        return std::vector<NetworkAdapter>{{"eth1", isUp ? std::vector<std::string>{"10.1.1.1"} : std::vector<std::string>{}}};
    });
    const UdpEndpointAddress address(L"*:53?adapter=eth1", nullptr);
    EXPECT_THROW(address.GetAceInetAddr(), InvalidLinkException);
    // The same address object is asked again. Had the failed attempt been remembered, the new
    // state of eth1 would not be seen.
    isUp = true;
    EXPECT_EQ(Dotted(address.GetAceInetAddr()), "10.1.1.1:53");
    EXPECT_EQ(std::string(address.GetHostAddress()), "10.1.1.1");
}

TEST(SystemAdapters, NamedInterfaceResolvesToItsFirstIpv4Address)
{
    std::string name;
    std::string ip;
    // A machine without such an interface cannot run this check, so the test is skipped rather
    // than failed.
    if (!FindSystemInterface(name, ip))
        GTEST_SKIP() << "no non-loopback IPv4 interface on this machine";
    // Widens byte by byte, which is right for ASCII interface names.
    const std::wstring adapter(name.begin(), name.end());
    const TcpEndpointAddress address((L"*:7000?adapter=" + adapter).c_str(), nullptr);
    EXPECT_EQ(Dotted(address.GetAceInetAddr()), ip + ":7000");
    // The loopback interface is not found under its system name lo; an identifier reaches it with
    // the word loopback.
    EXPECT_EQ(ResolutionOutcome(L"*:1?adapter=lo"), "failure: Failed to find network adapter and get IP address");
}

TEST(InetAddress, ResolvedAddressFillsAnEmptyHostAndAZeroPort)
{
    const TcpEndpointAddress fromIdentifier(L":80", nullptr);
    EXPECT_EQ(fromIdentifier.GetPort(), 80);
    EXPECT_EQ(fromIdentifier.GetHostName(), L"");
    fromIdentifier.GetAceInetAddr();
    EXPECT_EQ(fromIdentifier.GetHostName(), L"0.0.0.0");
    EXPECT_EQ(fromIdentifier.GetPort(), 80);

    // An address built from a socket end has no identifier text to parse, so host, port and
    // identifier all come from the ACE address.
    const ACE_INET_Addr socketEnd(static_cast<u_short>(5000), "10.0.0.1", AF_INET);
    const TcpEndpointAddress tcp(socketEnd);
    const UdpEndpointAddress udp(socketEnd);
    EXPECT_EQ(tcp.GetPort(), 5000);
    EXPECT_EQ(tcp.GetHostName(), L"10.0.0.1");
    EXPECT_EQ(Text(tcp.GetResourceIdentifier()), L"tcp://10.0.0.1:5000");
    EXPECT_EQ(Text(udp.GetResourceIdentifier()), L"udp://10.0.0.1:5000");
    EXPECT_EQ(std::string(tcp.GetHostAddress()), "10.0.0.1");
}

TEST(InetAddress, ReverseLookupGivesANameOrTheDottedText)
{
    const TcpEndpointAddress loopback(L"127.0.0.1:1", nullptr);
    // The name depends on the machine's name service, so only its form is checked. IPv6 text
    // contains a colon, which a host name or dotted IPv4 text does not.
    const std::wstring name = loopback.GetResovedHostName();
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name.find(L':'), std::wstring::npos) << "an IPv4 name or dotted text, never IPv6";
}

TEST(TcpAddress, FirstProxyIsResolvedOnceAndAnUnresolvableOneRefusesTheConnection)
{
    // Makes the inherited GetProxyAceInetAddr callable from the test. Its result is a pointer
    // because an address without proxies has none to give.
    struct Probe : TcpEndpointAddress
    {
        using TcpEndpointAddress::TcpEndpointAddress;
        const ACE_INET_Addr* Proxy() const { return GetProxyAceInetAddr(); }
    };
    EXPECT_EQ(Probe(L"h:1", nullptr).Proxy(), nullptr);

    Probe viaProxy(L"h:1?proxy=http://127.0.0.1:3128&proxy=http://q:1", nullptr);
    ASSERT_NE(viaProxy.Proxy(), nullptr);
    EXPECT_EQ(Dotted(*viaProxy.Proxy()), "127.0.0.1:3128");
    // A new list must drop the proxy address resolved above, or the old port 3128 would come back.
    viaProxy.SetProxyList(ProxyList{{L"localhost", 8080, L"", L""}});
    EXPECT_EQ(Dotted(*viaProxy.Proxy()), "127.0.0.1:8080");

    const Probe unresolvable(L"h:1?proxy=http://no-such-host.invalid:3128", nullptr);
    EXPECT_THROW(unresolvable.Proxy(), ConnectionOpeningException);
}

TEST(InetAddress, BothKindsServeManyClientsAndAreNotRecreated)
{
    const TcpEndpointAddress tcp(L"127.0.0.1:1", nullptr);
    const UdpEndpointAddress udp(L"127.0.0.1:1", nullptr);
    for (const EndpointAddress* address : {static_cast<const EndpointAddress*>(&tcp), static_cast<const EndpointAddress*>(&udp)}) {
        EXPECT_TRUE(address->IsHasMultiClientsType());
        EXPECT_FALSE(address->IsReadyToRecreateLocalConnection());
        EXPECT_FALSE(address->IsReadyToRecreateRemoteConnection());
    }
}

TEST(InetAddress, ConcurrentFirstUseFillsEachCacheOnce)
{
    const TcpEndpointAddress address(L"localhost:8080?proxy=http://127.0.0.1:3128", nullptr);
    // Both vectors get their full size before a thread starts, so each thread writes its own
    // element and nothing is reallocated meanwhile.
    std::vector<const void*> identifiers(8);
    std::vector<std::string> resolved(8);
    std::vector<std::thread> threads;
    for (std::size_t index = 0; index < identifiers.size(); ++index) {
        // index is captured by value because the loop changes it while threads run. The other
        // captures are references, which stay valid because every thread is joined below.
        threads.emplace_back([&, index] {
            // Keeps the address of the returned reference, so equal pointers show that all threads
            // were given the same cached object.
            identifiers[index] = &address.GetResourceIdentifier();
            resolved[index] = Dotted(address.GetAceInetAddr());
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (std::size_t index = 0; index < identifiers.size(); ++index) {
        EXPECT_EQ(identifiers[index], identifiers[0]);
        EXPECT_EQ(resolved[index], "127.0.0.1:8080");
    }
}

// Binds the schemes to the module's own exports, as the factory does for the loaded module; they stay bound
// for the tests that follow.
TEST(ModuleExports, FactoriesServeTheSchemesThroughTheCore)
{
    Korvane::Testing::BindEndpointAddressFactory(L"tcp", &CreateTcpEndpointAddress);
    Korvane::Testing::BindEndpointAddressFactory(L"udp", &CreateUdpEndpointAddress);
    Endpoint tcp(L"tcp://h:1?certificate=c", false);
    // The extra slash before the host is dropped, as the identifier checked below shows.
    Endpoint udp(L"udp:///h:53", false);
    EXPECT_NO_THROW(CastCombinedAddress<TcpEndpointAddress>(tcp));
    EXPECT_EQ(Text(CastCombinedAddress<TcpEndpointAddress>(tcp).GetCertificate()), L"c");
    EXPECT_EQ(Text(CastCombinedAddress<UdpEndpointAddress>(udp).GetResourceIdentifier()), L"udp://h:53");

    // Creating the Endpoint does not report the bad proxy; the exception comes from
    // GetCombinedAddress, so only that call is inside the try.
    Endpoint bad(L"tcp://h:1?proxy=socks://p:1", false);
    try {
        bad.GetCombinedAddress();
        ADD_FAILURE() << "a bad identifier made an address";
    } catch (const InvalidLinkException& failure) {
        EXPECT_EQ(std::wstring(failure.GetWhat()), L"Unknown proxy type");
    }

    EXPECT_STREQ(GetKorvaneModuleName(), "Korvane Inet Module");
    EXPECT_STREQ(GetKorvaneModuleVersion(), KORVANE_EXPECTED_MODULE_VERSION);
}
