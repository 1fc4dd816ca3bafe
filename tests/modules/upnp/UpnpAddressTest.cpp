/*
 * Checks the TCP and UDP UPnP endpoint addresses without a router: identifiers are parsed, written
 * back, changed through setters, shown to people and cloned. Failures arrive as exceptions whose
 * exact message is compared, so a changed wording breaks these checks as surely as a changed rule.
 * Two helpers keep the cases short, one building the library's collection from literals, the other
 * turning a parse into either the rewritten identifier or the failure text, so one table can hold
 * good and bad input side by side.
 */
#include <Korvane/Endpoint.h>
#include <Korvane/Exceptions.h>
#include <Korvane/Mods/Upnp/UpnpEndpointAddress.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace KorvaneTest {
namespace {

using namespace Korvane;
using Korvane::Mods::Upnp::UpnpEndpointAddress;
using Korvane::Mods::Upnp::UpnpTcpEndpointAddress;
using Korvane::Mods::Upnp::UpnpUdpEndpointAddress;

Collection<BasicString<wchar_t>> Texts(std::initializer_list<const wchar_t*> texts)
{
    Collection<BasicString<wchar_t>> collection;
    for (const wchar_t* text : texts)
        collection.Append(text);
    return collection;
}

// The identifier written back, or the failure.
std::wstring Parse(const wchar_t* identifier)
{
    // Parsing and writing back share the try block, so a link failure from either step becomes the
    // result, while an exception of another type escapes and fails the test.
    try {
        return UpnpTcpEndpointAddress(identifier).GetResourceIdentifier().GetCStr();
    } catch (const InvalidLinkException& e) {
        return e.GetWhat();
    }
}

TEST(UpnpAddress, ParsesAndWritesBack)
{
    // Ports run from 1 to 65535 and lose leading zeros: 00080 comes back as 80. Parameter names
    // match in either case, the unknown adapter is dropped, and certificate is written first
    // whatever the input order. A remote certificate without a local one vanishes from the output.
    struct Row
    {
        const wchar_t* identifier;
        const wchar_t* outcome;
    } rows[] = {
        {L"*:8080", L"upnp_tcp://*:8080"},
        {L"*:00080", L"upnp_tcp://*:80"},
        {L"*:65535", L"upnp_tcp://*:65535"},
        {L"*:0", L"Could not parse resource identifier"},
        {L"*:*", L"Could not parse resource identifier"},
        {L"*:65536", L"Could not parse resource identifier"},
        {L"*:99999", L"Could not parse resource identifier"},
        {L"*:123456789012", L"Could not parse resource identifier"},
        {L"1.2.3.4:8080", L"Could not parse resource identifier"},
        {L":8080", L"Could not parse resource identifier"},
        {L"8080", L"Format is invalid"},
        {L"*:80a", L"Format is invalid"},
        {L"", L"Format is invalid"},
        {L"*:8080?certificate=My+Cert&remote_certificate=a%26b&remote_certificate=c",
         L"upnp_tcp://*:8080?certificate=My+Cert&remote_certificate=a%26b&remote_certificate=c"},
        {L"*:8080?REMOTE_CERTIFICATE=r&CERTIFICATE=c", L"upnp_tcp://*:8080?certificate=c&remote_certificate=r"},
        {L"*:8080?remote_certificate=r", L"upnp_tcp://*:8080"},
        {L"*:8080?adapter=all&certificate=c", L"upnp_tcp://*:8080?certificate=c"},
        {L"*:8080?certificate", L"Wrong parameter format"},
        {L"*:8080?certificate=", L"Could not get parameter value"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.outcome, Parse(row.identifier)) << row.identifier;

    // For UDP the same rule shows in the getters too: the lone remote certificate is already gone
    // from the collection, not just left out of the text.
    const UpnpUdpEndpointAddress udp(L"*:5353?remote_certificate=r");
    EXPECT_EQ(5353, udp.GetExternalPort());
    EXPECT_TRUE(udp.GetCertificate().IsEmpty());
    EXPECT_EQ(0u, udp.GetRemoteCertificates().GetSize());
    EXPECT_EQ(L"upnp_udp://*:5353", std::wstring(udp.GetResourceIdentifier().GetCStr()));
}

TEST(UpnpAddress, BuildersSkipEmptyRemoteIdsAndWriteThePortUnchanged)
{
    // Of the three remote ids only r is written, and the space in the certificate becomes a plus
    // sign.
    EXPECT_EQ(L"upnp_tcp://*:8080?certificate=c+1&remote_certificate=r",
              std::wstring(UpnpTcpEndpointAddress::CreateResourceIdentifier(8080, L"c 1", Texts({L"", L"r", L""}))
                               .GetCStr()));
    // The builder does not check the port: it writes 0, although parsing "*:0" fails.
    EXPECT_EQ(L"upnp_udp://*:0",
              std::wstring(UpnpUdpEndpointAddress::CreateResourceIdentifier(0, L"", Texts({L"r"})).GetCStr()));
}

TEST(UpnpAddress, SettersClearTheIdentifierAndHumanReadableShowsSecuring)
{
    UpnpTcpEndpointAddress address(L"*:8080");
    EXPECT_EQ(L"> tcp://203.0.113.5:8080", address.GetHumanReadable(L"203.0.113.5"));
    // Read once before the setters run, so that a text kept from this call would show up as stale
    // in the next comparison.
    EXPECT_EQ(L"upnp_tcp://*:8080", std::wstring(address.GetResourceIdentifier().GetCStr()));
    address.SetCertificate(L"anonymous");
    address.SetRemoteCertificates(Texts({L"peer"}));
    EXPECT_EQ(L"upnp_tcp://*:8080?certificate=anonymous&remote_certificate=peer",
              std::wstring(address.GetResourceIdentifier().GetCStr()));
    EXPECT_EQ(L"> tcp://203.0.113.5:8080 (secured)", address.GetHumanReadable(L"203.0.113.5"));
    EXPECT_EQ(L"> udp://h:1", UpnpUdpEndpointAddress(L"*:1").GetHumanReadable(L"h"));
}

TEST(UpnpAddress, OnlyAcceptsAndClonesItsKind)
{
    const SharedPtr<const EndpointAddress> address(new UpnpUdpEndpointAddress(L"*:8080?certificate=c"));
    EXPECT_TRUE(address->IsHasMultiClientsType());
    EXPECT_FALSE(address->IsReadyToRecreateLocalConnection());
    EXPECT_FALSE(address->IsReadyToRecreateRemoteConnection());
    RuleEndpoint endpoint;
    for (bool isLocal : {false, true}) {
        // Stays empty if the call returns without throwing, so a connection that was wrongly
        // created fails the comparison below.
        std::wstring failure;
        try {
            if (isLocal)
                address->CreateLocalConnection(endpoint, address);
            else
                address->CreateRemoteConnection(endpoint, address);
        } catch (const ConnectionOpeningException& e) {
            failure = e.GetWhat();
        }
        EXPECT_EQ(L"Could not create network connection with UPnP (only \"acceptable\" the type of endpoint)", failure);
    }
    const UniquePtr<EndpointAddress> clone = address->Clone();
    // The clone must have the UDP type itself, not just the base type; the assertion stops the
    // test before a null clone is used.
    ASSERT_NE(nullptr, dynamic_cast<const UpnpUdpEndpointAddress*>(clone.Get()));
    EXPECT_EQ(std::wstring(address->GetResourceIdentifier().GetCStr()),
              std::wstring(clone->GetResourceIdentifier().GetCStr()));
}

} // namespace
} // namespace KorvaneTest
