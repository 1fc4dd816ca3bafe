/*
 * Checks how TCP and UDP endpoint addresses are read from identifier text, written back to it and
 * shown to people. The parse tables go through ParseOutcome, which turns a parsed address or an
 * InvalidLinkException into one string, so accepted and refused input share a table. Input carries
 * no scheme, because an address is constructed from the part after it, while GetResourceIdentifier
 * puts the scheme back. The later tests change, copy and clone addresses to check that the cached
 * identifier follows its own object.
 */
#include <Korvane/Exceptions.h>
#include <Korvane/Mods/Inet/TcpEndpointAddress.h>
#include <Korvane/Mods/Inet/UdpEndpointAddress.h>
#include <Korvane/ResourceIdentifierRedaction.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Korvane;
using namespace Korvane::Mods::Inet;

namespace {

// Copies into a std::wstring, so EXPECT_EQ compares characters rather than pointers and the result
// may outlive a temporary argument.
std::wstring Text(const BasicString<wchar_t>& text)
{
    return text.GetCStr();
}

// Keeps empty items: Ids({L"a", L"", L"b c"}) holds three, which lets the builder test show that
// the empty one is left out of the written text.
Collection<BasicString<wchar_t>> Ids(std::initializer_list<const wchar_t*> ids)
{
    Collection<BasicString<wchar_t>> collection;
    for (const wchar_t* id : ids)
        collection.Append(id);
    return collection;
}

std::vector<std::wstring> Texts(const Collection<BasicString<wchar_t>>& collection)
{
    std::vector<std::wstring> texts;
    for (uint32_t index = 0; index < collection.GetSize(); ++index)
        texts.push_back(Text(collection[index]));
    return texts;
}

// What parsing the text does: the identifier written back, or the failure text.
template <typename Address>
std::wstring ParseOutcome(const wchar_t* text)
{
    // Parsing and writing back share the try, so a failure in either gives text. An exception of
    // another type escapes and fails the test.
    try {
        return Text(Address(BasicString<wchar_t>(text), nullptr).GetResourceIdentifier());
    } catch (const InvalidLinkException& failure) {
        return std::wstring(L"failure: ") + failure.GetWhat();
    }
}

} // namespace

// The text written back is normalised, so it may differ from the input. Port 70000 is capped at
// 65535, 080 loses its zero and 0 becomes *. Keys match in any case, the first of two adapters
// wins and unknown keys are dropped. Remote certificates are written only beside a certificate,
// and proxies are left out when an adapter is named. Parameters come out in a fixed order,
// whatever order they had in the input.
TEST(TcpIdentifier, ParsesAndWritesBack)
{
    struct Row
    {
        const wchar_t* text;
        // Failure rows pin the exact message. The proxy type must be lower-case http followed by
        // ://, and a proxy needs a real host and a nonzero port, so p:*, p:0 and *:1 are refused
        // although an endpoint itself accepts such values.
        std::wstring outcome;
    } rows[] = {
        {L"*:*", L"tcp://*:*"},
        {L"h:70000", L"tcp://h:65535"},
        {L"h:080", L"tcp://h:80"},
        {L"h:0", L"tcp://h:*"},
        {L"host.example:443?certificate=my+cert&remote_certificate=a&remote_certificate=b%2Fc",
         L"tcp://host.example:443?certificate=my+cert&remote_certificate=a&remote_certificate=b%2Fc"},
        {L"h:1?remote_certificate=a", L"tcp://h:1"},
        {L"h:1?remote_certificate=a&certificate=c", L"tcp://h:1?certificate=c&remote_certificate=a"},
        {L"h:1?proxy=http://p:8080&proxy=http://q:3128", L"tcp://h:1?proxy=http://p:8080&proxy=http://q:3128"},
        {L"h:1?proxy=http://u%40x%3Ay:p%3Aw%40%25@p:1", L"tcp://h:1?proxy=http://u%40x%3Ay:p%3Aw%40%25@p:1"},
        {L"h:1?proxy=http://u@p:1", L"tcp://h:1?proxy=http://u@p:1"},
        {L"h:1?proxy=http://u:@p:1", L"tcp://h:1?proxy=http://u@p:1"},
        {L"h:1?adapter=all&proxy=http://p:1", L"tcp://h:1?adapter=all"},
        {L"h:1?certificate=c&adapter=eth%200", L"tcp://h:1?certificate=c&adapter=eth+0"},
        {L"h:1?ADAPTER=lo&Adapter=x&unknown=1", L"tcp://h:1?adapter=lo"},
        {L"h:1?proxy=http://p:1//ignored", L"tcp://h:1?proxy=http://p:1"},
        {L"[::1]:80", L"failure: Format is invalid"},
        {L"h:80:1", L"failure: Format is invalid"},
        {L"h", L"failure: Format is invalid"},
        {L"h:1?proxy=HTTP://p:1", L"failure: Unknown proxy type"},
        {L"h:1?proxy=socks://p:1", L"failure: Unknown proxy type"},
        {L"h:1?proxy=http:p:1", L"failure: Unknown proxy type"},
        {L"h:1?proxy=http://p:*", L"failure: Could not parse resource identifier"},
        {L"h:1?proxy=http://p:0", L"failure: Could not parse resource identifier"},
        {L"h:1?proxy=http://*:1", L"failure: Could not parse resource identifier"},
        {L"h:1?proxy=http://", L"failure: Format is invalid"},
        {L"h:1?proxy=http://u:p@q", L"failure: Format is invalid"},
        {L"h:1?adapter=", L"failure: Could not get parameter value"},
        {L"h:1?certificate", L"failure: Wrong parameter format"},
        {L"h:1?", L"failure: Could not get parameter value"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, and the streamed input tells which row
    // failed.
    for (const Row& row : rows)
        EXPECT_EQ(ParseOutcome<TcpEndpointAddress>(row.text), row.outcome) << row.text;
}

TEST(TcpIdentifier, ReadsFieldsUnencodedHostAndDecodedValues)
{
    // Credentials are split at the raw colon before they are decoded: us%3Aer:pa%3Ass gives the
    // user us:er and the password pa:ss. Decoding first would leave three colons and no way to
    // tell which one separates the two.
    const TcpEndpointAddress address(
        BasicString<wchar_t>(L":80?certificate=a%26b&remote_certificate=r1&adapter=loopback&"
                             L"proxy=http://us%3Aer:pa%3Ass@p1:3128&proxy=http://q:1"),
        nullptr);
    // An empty host stays empty after parsing; it is not turned into *.
    EXPECT_EQ(address.GetHostName(), L"");
    EXPECT_EQ(address.GetPort(), 80);
    EXPECT_EQ(address.GetAdapter(), L"loopback");
    EXPECT_EQ(Text(address.GetCertificate()), L"a&b");
    EXPECT_EQ(address.GetServer(), nullptr);
    // ASSERT stops the test here on a wrong size, since front() and back() are undefined on an
    // empty list. Both proxies are kept as fields although an adapter is named, even though the
    // written identifier would leave them out.
    ASSERT_EQ(address.GetProxyList().size(), 2u);
    EXPECT_EQ(address.GetProxyList().front(), (Proxy{L"p1", 3128, L"us:er", L"pa:ss"}));
    EXPECT_EQ(address.GetProxyList().back(), (Proxy{L"q", 1, L"", L""}));
    EXPECT_EQ(Texts(address.GetRemoteCertificates()), (std::vector<std::wstring>{L"r1"}));
}

// Each input holds two faults, placed so that reading from left to right would report the other
// one. The message therefore shows the order in which keys are read, not their order in the text.
TEST(TcpIdentifier, ValueReadingStopsAtTheFirstBadTokenInKeyOrder)
{
    // Proxies are read before the certificate: a bad proxy wins over a later bad certificate value.
    EXPECT_EQ(ParseOutcome<TcpEndpointAddress>(L"h:1?certificate=&proxy=socks://p:1"), L"failure: Unknown proxy type");
    // The adapter (read by the common part) comes first of all.
    EXPECT_EQ(ParseOutcome<TcpEndpointAddress>(L"h:1?proxy=socks://p:1&adapter="), L"failure: Could not get parameter value");
}

TEST(UdpIdentifier, ParsesHostPortAndAdapterOnly)
{
    struct Row
    {
        const wchar_t* text;
        std::wstring outcome;
    } rows[] = {
        {L"h:53", L"udp://h:53"},
        {L"*:*", L"udp://*:*"},
        {L"h:53?adapter=x", L"udp://h:53?adapter=x"},
        {L"h:53?certificate=x&proxy=socks://p:1", L"udp://h:53"},
        {L"h:53?certificate", L"failure: Wrong parameter format"},
        {L"h53", L"failure: Format is invalid"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ParseOutcome<UdpEndpointAddress>(row.text), row.outcome) << row.text;
}

TEST(TcpIdentifier, BuildersWriteEachForm)
{
    // Covers a proxy without credentials, one with both parts holding reserved characters, and one
    // with a user only. The second is written as a%40b%3Ac:p+w%25@q:3128; the third has no colon
    // after u.
    const ProxyList cascade{{L"p", 8080, L"", L""}, {L"q", 3128, L"a@b:c", L"p w%"}, {L"r", 1, L"u", L""}};
    struct Row
    {
        // Made by the static builders, without an address object. They follow the same rules as
        // parsed addresses: port 0 becomes *, and remote certificates need a certificate, so the
        // first row loses its r.
        BasicString<wchar_t> built;
        std::wstring expected;
    } rows[] = {
        {TcpEndpointAddress::CreateResourceIdentifier(L"h", 0, L"", Ids({L"r"})), L"tcp://h:*"},
        {TcpEndpointAddress::CreateResourceIdentifier(L"h", 443, L"c/1", Ids({L"a", L"", L"b c"})),
         L"tcp://h:443?certificate=c%2F1&remote_certificate=a&remote_certificate=b+c"},
        {TcpEndpointAddress::CreateResourceIdentifier(L"h", 1, L"", Ids({}), cascade),
         L"tcp://h:1?proxy=http://p:8080&proxy=http://a%40b%3Ac:p+w%25@q:3128&proxy=http://u@r:1"},
        {TcpEndpointAddress::CreateResourceIdentifier(L"h", 1, L"c", Ids({}), cascade),
         L"tcp://h:1?certificate=c&proxy=http://p:8080&proxy=http://a%40b%3Ac:p+w%25@q:3128&proxy=http://u@r:1"},
        {TcpEndpointAddress::CreateResourceIdentifier(L"h", 1, L"", Ids({}), ProxyList()), L"tcp://h:1"},
        // Host first, then port, then adapter: the one argument order every caller uses.
        {TcpEndpointAddress::CreateResourceIdentifier(std::wstring(L"*"), 80, std::wstring(L"eth0"), L"", Ids({})),
         L"tcp://*:80?adapter=eth0"},
        {TcpEndpointAddress::CreateResourceIdentifier(std::wstring(L"*"), 80, std::wstring(L"all"), L"c", Ids({L"r"})),
         L"tcp://*:80?certificate=c&remote_certificate=r&adapter=all"},
        {UdpEndpointAddress::CreateResourceIdentifier(L"h", 53), L"udp://h:53"},
        {UdpEndpointAddress::CreateResourceIdentifier(L"h", 0, L"loopback"), L"udp://h:*?adapter=loopback"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Text(row.built), row.expected);
    EXPECT_EQ(std::wstring(TcpEndpointAddress::GetProto()), L"tcp");
    EXPECT_EQ(std::wstring(UdpEndpointAddress::GetProto()), L"udp");
    EXPECT_EQ(Text(TcpEndpointAddress::GetAnonymousSslCertificateMagicName()), L"anonymous");
}

TEST(TcpIdentifier, ProxyCredentialsRoundTrip)
{
    // The credentials contain the separators @ and : as well as + and %. The password's %41 must
    // return as those three characters; if the percent sign were not encoded on writing, parsing
    // would turn it into A.
    const ProxyList cascade{{L"p", 1, L"us@er:x%+", L"p@ss:w:rd%41"}, {L"q", 2, L"\u00e9l\u00e8ve", L""}};
    const BasicString<wchar_t> built = TcpEndpointAddress::CreateResourceIdentifier(L"h", 1, L"", Ids({}), cascade);
    const TcpEndpointAddress parsed(Text(built).substr(6).c_str(), nullptr);
    EXPECT_EQ(parsed.GetProxyList(), cascade);
    EXPECT_EQ(Text(parsed.GetResourceIdentifier()), Text(built));
}

TEST(TcpIdentifier, TextForLogsHoldsNoProxyPassword)
{
    // The first password contains : and @, which would confuse a redaction that looked for raw
    // separators if they were not encoded in the identifier.
    const ProxyList cascade{{L"p", 1, L"user", L"s3cr:et@"}, {L"q", 2, L"other", L"hidden"}};
    TcpEndpointAddress address(L"h", 1, nullptr);
    address.SetProxyList(cascade);
    // GetResourceIdentifier itself includes the passwords, so its text must pass through
    // RedactProxyPasswords before it is logged. Redaction removes the password and its colon from
    // each proxy in the cascade but keeps the user names.
    const std::wstring forLog = Helpers::RedactProxyPasswords(Text(address.GetResourceIdentifier()));
    EXPECT_EQ(forLog, L"tcp://h:1?proxy=http://user@p:1&proxy=http://other@q:2");
    // The readable form leaves out even the user name. No adapter is named, so the empty resolver
    // passed here is not called.
    EXPECT_EQ(address.GetHumanReadable(nullptr).find(L"user"), std::wstring::npos);
}

TEST(InetAddress, HumanReadableForms)
{
    const auto shown = [](const std::wstring& adapter) { return adapter == L"x" ? std::wstring(L"10.0.0.5") : adapter; };
    struct Row
    {
        // The leading tcp: or udp: belongs to this table and only selects the class to construct.
        std::wstring text;
        // A * host gives the > prefix and is replaced by the adapter's text. One proxy is shown by
        // host and port, two become a proxy cascade, and a certificate adds secured for TCP only.
        std::wstring readable;
    } rows[] = {
        {L"tcp:h:443?certificate=a&proxy=http://p1:3128", L"tcp://h:443 (secured, proxy: p1:3128)"},
        {L"tcp:*:80?adapter=x", L"> tcp://10.0.0.5:80"},
        {L"tcp:h:0?proxy=http://p:1&proxy=http://q:2", L"tcp://h:* (proxy cascade)"},
        {L"tcp:*:80?adapter=all&certificate=c&proxy=http://p:1", L"> tcp://all:80 (secured)"},
        {L"tcp:h:1", L"tcp://h:1"},
        {L"udp:h:53?certificate=c", L"udp://h:53"},
        {L"udp:*:53?adapter=x", L"> udp://10.0.0.5:53"},
    };
    for (const Row& row : rows) {
        // Both prefixes are four characters long, so one cut serves either class.
        const std::wstring part = row.text.substr(4);
        if (row.text.compare(0, 4, L"tcp:") == 0)
            EXPECT_EQ(TcpEndpointAddress(part.c_str(), nullptr).GetHumanReadable(shown), row.readable) << row.text;
        else
            EXPECT_EQ(UdpEndpointAddress(part.c_str(), nullptr).GetHumanReadable(shown), row.readable) << row.text;
    }
    // A default-constructed resolver is an empty std::function. The named adapter forces a call to
    // it, which throws, so callers must pass a real resolver when an adapter may be set.
    EXPECT_THROW(TcpEndpointAddress(L"*:80?adapter=x", nullptr).GetHumanReadable(AdapterTextResolver()),
                 std::bad_function_call);
}

TEST(InetAddress, SettersRenewTheCachedIdentifier)
{
    TcpEndpointAddress tcp(L"h:1", nullptr);
    UdpEndpointAddress udp(L"h:1", nullptr);
    // These first reads fill the caches. Without them the checks below would pass even if a setter
    // failed to discard old text.
    EXPECT_EQ(Text(tcp.GetResourceIdentifier()), L"tcp://h:1");
    EXPECT_EQ(Text(udp.GetResourceIdentifier()), L"udp://h:1");

    tcp.SetPort(2);
    udp.SetPort(2);
    EXPECT_EQ(Text(tcp.GetResourceIdentifier()), L"tcp://h:2");
    EXPECT_EQ(Text(udp.GetResourceIdentifier()), L"udp://h:2");
    tcp.SetHost(L"g");
    udp.SetHost(L"g");
    EXPECT_EQ(Text(tcp.GetResourceIdentifier()), L"tcp://g:2");
    EXPECT_EQ(Text(udp.GetResourceIdentifier()), L"udp://g:2");
    // Set before the remote certificates, because those are written only when a certificate
    // exists; in the other order the first change would not show in the text.
    tcp.SetCertificate(L"c");
    EXPECT_EQ(Text(tcp.GetResourceIdentifier()), L"tcp://g:2?certificate=c");
    tcp.SetRemoteCertificates(Ids({L"r"}));
    EXPECT_EQ(Text(tcp.GetResourceIdentifier()), L"tcp://g:2?certificate=c&remote_certificate=r");
    tcp.SetProxyList(ProxyList{{L"p", 3, L"", L""}});
    EXPECT_EQ(Text(tcp.GetResourceIdentifier()), L"tcp://g:2?certificate=c&remote_certificate=r&proxy=http://p:3");
}

TEST(InetAddress, CopiesAndClonesAreIndependentAndKeepTheCache)
{
    TcpEndpointAddress original(L"h:1?certificate=c&proxy=http://u:p@q:2", nullptr);
    // Called for its effect: it fills the cache, so the copies below are taken from an object that
    // already holds its text.
    original.GetResourceIdentifier();
    UniquePtr<EndpointAddress> clone = original.Clone();
    TcpEndpointAddress assigned;
    assigned = original;
    // Changed only after both copies exist. If they shared state with the original, port 9 would
    // show up in them.
    original.SetPort(9);

    // Clone returns a base pointer, so the cast proves that the concrete type was kept. Ownership
    // stays with clone, and cloned must not be deleted.
    auto* cloned = dynamic_cast<TcpEndpointAddress*>(clone.Get());
    ASSERT_NE(cloned, nullptr);
    for (const TcpEndpointAddress* copy : {cloned, &assigned}) {
        EXPECT_EQ(Text(copy->GetResourceIdentifier()), L"tcp://h:1?certificate=c&proxy=http://u:p@q:2");
        EXPECT_EQ(copy->GetProxyList(), (ProxyList{{L"q", 2, L"u", L"p"}}));
    }
    EXPECT_EQ(Text(original.GetResourceIdentifier()), L"tcp://h:9?certificate=c&proxy=http://u:p@q:2");

    const UdpEndpointAddress udp(L"u:5?adapter=a", nullptr);
    UniquePtr<EndpointAddress> udpClone = udp.Clone();
    ASSERT_NE(dynamic_cast<UdpEndpointAddress*>(udpClone.Get()), nullptr);
    EXPECT_EQ(Text(udpClone->GetResourceIdentifier()), L"udp://u:5?adapter=a");
}
