/*
 * Exercises the TCP acceptor over real loopback sockets: the address it reports, the listen and
 * accept failures, both ends of an accepted connection, and the check of the peer's host. Each
 * test builds a rule endpoint, has its address open an acceptor, reads the real port from the
 * socket handle and connects a plain client before accepting. The expected error texts carry Linux
 * errno numbers.
 */
#include "TcpTestSupport.h"

#include <Korvane/Acceptor.h>
#include <Korvane/Connection.h>
#include <Korvane/EndpointAddress.h>
#include <Korvane/Mods/Inet/TcpConnectionAcceptor.h>
#include <Korvane/Mods/Inet/TcpEndpointAddress.h>

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include <unistd.h>

using namespace Korvane;
using namespace KorvaneTest;

namespace {

// The endpoint supplies both the address that opens the acceptor and the rule passed to it.
// Accepted connections refer back to that same endpoint object, so callers keep it in a variable
// that outlives the acceptor.
UniquePtr<Acceptor> Listen(const RuleEndpoint& input)
{
    return AddressOf(input)->OpenForIncomingConnections(input, AddressOf(input));
}

std::wstring Identifier(const UniquePtr<EndpointAddress>& address)
{
    return Text(address->GetResourceIdentifier());
}

TEST(TcpConnectionAcceptor, ListensWhereTheAddressSaysAndReportsTheRealAddress)
{
    const std::wstring freePort = std::to_wstring(UnusedLoopbackPort());
    const struct
    {
        std::wstring identifier;
        std::wstring localAddress;  // "port" stands for the port the system chose
    } cases[] = {
        {L"127.0.0.1:0", L"tcp://127.0.0.1:port"},
        {L"*:" + freePort, L"tcp://0.0.0.0:" + freePort},
        {L"localhost:" + freePort + L"?adapter=loopback", L"tcp://127.0.0.1:" + freePort},
    };
    // The second and third rows share freePort, so the acceptor must be gone at the end of each
    // round for the next one to bind.
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.identifier.begin(), row.identifier.end()));
        const RuleEndpoint input = TcpRuleEndpoint(row.identifier, true);
        UniquePtr<Acceptor> acceptor = Listen(input);
        EXPECT_EQ(typeid(*acceptor), typeid(Mods::Inet::TcpConnectionAcceptor<0, 1>));
        const uint16_t port = LocalPort(acceptor->GetIoHandle().handle);
        std::wstring expected = row.localAddress;
        if (expected.compare(expected.size() - 4, 4, L"port") == 0)
            expected.replace(expected.size() - 4, 4, std::to_wstring(port));
        EXPECT_EQ(Identifier(acceptor->GetLocalAddress()), expected);
        EXPECT_EQ(acceptor->GetIoHandle().type, IoHandleInfo::TYPE_SOCKET);
        EXPECT_NE(port, 0);
        EXPECT_FALSE(acceptor->TryToAttach());
        ::close(ConnectToLoopback(port));
    }
}

TEST(TcpConnectionAcceptor, RefusesAnyAddressWithAnyPortAndAPortInUse)
{
    // An empty host with port 80 must fail with the same text as any address with any port.
    const std::wstring anyAnywhere = L"Failed to open socket for listening: The requested address is not valid in its context";
    EXPECT_EQ(FailureText([] { Listen(TcpRuleEndpoint(L"*:*", true)); }), anyAnywhere);
    EXPECT_EQ(FailureText([] { Listen(TcpRuleEndpoint(L":80", true)); }), anyAnywhere);

    const RuleEndpoint first = TcpRuleEndpoint(L"127.0.0.1:0", true);
    // This acceptor has to stay alive until the second attempt below, since it is what keeps the
    // port in use.
    UniquePtr<Acceptor> listening = Listen(first);
    const std::wstring port = std::to_wstring(LocalPort(listening->GetIoHandle().handle));
    EXPECT_EQ(FailureText([&] { Listen(TcpRuleEndpoint(L"127.0.0.1:" + port, true)); }),
              L"Failed to open socket for listening: Address already in use (98)");
}

TEST(TcpConnectionAcceptor, AcceptedConnectionKnowsBothEnds)
{
    const RuleEndpoint input = TcpRuleEndpoint(L"127.0.0.1:0", true);
    UniquePtr<Acceptor> acceptor = Listen(input);
    const uint16_t port = LocalPort(acceptor->GetIoHandle().handle);
    const int client = ConnectToLoopback(port);

    UniquePtr<Connection> accepted = acceptor->Accept();
    // The remote end of the accepted connection is the client's local end, so the port the system
    // gave the client must show up here.
    EXPECT_EQ(Identifier(accepted->GetRemoteAddress()), L"tcp://127.0.0.1:" + std::to_wstring(LocalPort(client)));
    EXPECT_EQ(Identifier(accepted->GetLocalAddress()), L"tcp://127.0.0.1:" + std::to_wstring(port));
    EXPECT_EQ(RemotePort(accepted->GetIoHandle().handle), LocalPort(client));
    EXPECT_FALSE(accepted->IsOneWay());
    // Comparing addresses, not contents, shows that the connection refers to the caller's endpoint
    // and holds no copy.
    EXPECT_EQ(&accepted->GetRuleEndpoint(), &input);
    ::close(client);
}

// The accept thread serves every rule: with no connection pending it must fail at once, not wait.
TEST(TcpConnectionAcceptor, AcceptWithNothingPendingFailsAtOnce)
{
    const RuleEndpoint input = TcpRuleEndpoint(L"127.0.0.1:0", true);
    UniquePtr<Acceptor> acceptor = Listen(input);
    // Error 11 is EAGAIN, which accept gives on a non-blocking listening socket with an empty
    // queue.
    EXPECT_EQ(FailureText([&] { acceptor->Accept(); }),
              L"Failed to accept incoming connection: \"Resource temporarily unavailable (11)\"");
}

// An input for the data connection announced on another connection serves one peer host only, from any
// of its ports. The setting goes with copies of the address, as rules are copied into the engine, and
// leaves the identifier as it was.
TEST(TcpConnectionAcceptor, ServesOnlyTheExpectedPeerHostWhenTheAddressNamesOne)
{
    const struct
    {
        const char* expectedPeer;  // empty: every peer
        const char* client;
        bool isServed;
    } cases[] = {
        {"", "127.0.0.2", true},
        {"127.0.0.1", "127.0.0.1", true},
        {"127.0.0.1", "127.0.0.2", false},
        {"127.0.0.2", "127.0.0.1", false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.expectedPeer) + " <- " + row.client);
        UniquePtr<Mods::Inet::TcpEndpointAddress> address(new Mods::Inet::TcpEndpointAddress(L"127.0.0.1", 0, nullptr));
        // The peer has to be set before the address moves into the endpoint, because the pointer
        // is empty afterwards.
        address->SetExpectedPeer(row.expectedPeer);
        const RuleEndpoint configured(UniquePtr<EndpointAddress>(std::move(address)), true);
        const RuleEndpoint input(configured);
        EXPECT_NE(AddressOf(input).Get(), AddressOf(configured).Get()) << "a copy of its own";
        EXPECT_EQ(Text(AddressOf(input)->GetResourceIdentifier()),
                  Text(AddressOf(TcpRuleEndpoint(L"127.0.0.1:0", true))->GetResourceIdentifier()));
        UniquePtr<Acceptor> acceptor = Listen(input);
        const int client = ConnectFrom(row.client, "127.0.0.1", LocalPort(acceptor->GetIoHandle().handle));
        // Accept succeeds for an unexpected host too; refusing it is left to whoever calls
        // IsFromExpectedPeer.
        UniquePtr<Connection> accepted = acceptor->Accept();
        std::string expected;
        EXPECT_EQ(acceptor->IsFromExpectedPeer(*accepted, expected), row.isServed);
        EXPECT_EQ(expected, row.isServed ? "" : row.expectedPeer);
        ::close(client);
    }
}

} // namespace
